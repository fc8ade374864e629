/*
 * Shows the browser's tabs as a scrolling row of chips, between an optional leading view and the
 * buttons for a new tab and for an agent working in another profile. `setInputs` is the one way in
 * for tabs, selection and tints: it keeps the chips of tabs that remain, rebuilds their order and
 * refreshes their looks. Signals of the registry refresh looks in between, from the page's
 * controller. Clicks only call the `on…` callbacks, so the row changes when the owner passes new
 * inputs.
 */
#include "app/Web/BrowserTabBar.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/BrowserTabChip.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

namespace mirovanti {

namespace {

// The line between the host's view and the tabs.
class TabBarDivider : public QWidget {
public:
    explicit TabBarDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is worked out at each paint, so it follows a change of palette.
        QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.15));
    }
};

// "✦ Codex is working in Work" on a capsule of its colour.
class AwayProfileButton : public QAbstractButton {
public:
    explicit AwayProfileButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(systemFont(11, QFont::DemiBold));
        setFocusPolicy(Qt::NoFocus);
    }

    // The fixed size comes from the text, so new text has to go through here and not through
    // `setText` alone.
    void present(const QString& text, const QColor& colour)
    {
        setText(text);
        setAccessibleName(text);
        m_colour = colour;
        const QFontMetrics metrics(font());
        setFixedSize(metrics.horizontalAdvance(text) + 16 + 1, metrics.height() + 8);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_colour, 0.16));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(m_colour);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_colour;
};

// Leaves other white space alone, such as a no-break space, which `QString::trimmed` would remove
// too.
QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace

// Drops a leading counter of unread items from a title: "(3) Inbox" becomes "Inbox" and "(99+)
// Feed" becomes "Feed". Brackets that hold anything but numbers and plus signs stay, as in
// "(draft) Notes", and so do empty ones.
QString BrowserTabBar::displayTitle(const QString& title)
{
    const qsizetype close = title.indexOf(u')');
    if (!title.startsWith(u'(') || close < 0)
        return title;
    const QString count = title.mid(1, close - 1);
    if (count.isEmpty())
        return title;
    // Goes by whole code points, so a digit that takes two UTF-16 units is still recognised as a
    // number.
    for (const char32_t c : count.toUcs4())
        if (c != U'+' && !QChar::isNumber(c))
            return title;
    return trimSpacesAndTabs(QStringView(title).mid(close + 1));
}

// Picks the first that has something to show: the page title without its counter, the host, the
// bare address. A title of just "(2)" is empty after the cut and gives way to the host;
// about:blank has no host and is shown in full.
QString BrowserTabBar::tabTitle(const std::optional<QString>& pageTitle, const QString& address)
{
    if (pageTitle) {
        const QString title = displayTitle(pageTitle->trimmed());
        if (!title.isEmpty())
            return title;
    }
    const QUrl url(address);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return address;
}

BrowserTabBar::BrowserTabBar(WebRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_row(new QHBoxLayout(this))
    , m_leading(new QWidget(this))
    , m_leadingRow(new QHBoxLayout(m_leading))
    , m_chipRow(new QWidget)
    , m_chips(new QHBoxLayout(m_chipRow))
    , m_strip(bareScrollArea(m_chipRow, this))
    , m_new(new SymbolButton(QStringLiteral("plus"), QStringLiteral("New browser tab"), 26, 12, this))
    , m_away(new AwayProfileButton(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_leadingRow->setContentsMargins(8, 0, 0, 0);
    m_leadingRow->setSpacing(6);
    m_leadingRow->addWidget(new TabBarDivider(m_leading));
    m_leading->hide();
    m_row->addWidget(m_leading);

    // Lets the strip shrink below the width of its chips and scroll, instead of forcing the window
    // wider.
    m_strip->setMinimumWidth(0);
    m_chips->addStretch();
    m_strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row->addWidget(m_strip, 1);

    m_new->setFocusPolicy(Qt::NoFocus);
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        // Looked up at the click, so the owner may set the callback after construction or leave it
        // out.
        if (onNew)
            onNew();
    });
    m_row->addWidget(m_new);
    m_away->hide();
    connect(m_away, &QAbstractButton::clicked, this, [this] {
        // Switching replaces the inputs, and with them this action.
        if (const auto switchBack = m_inputs.awayProfile ? m_inputs.awayProfile->switchBack : nullptr)
            switchBack();
    });
    m_row->addWidget(m_away);

    connect(&registry, &WebRegistry::changed, this, &BrowserTabBar::refreshChips);
    connect(&registry, &WebRegistry::tabChanged, this, &BrowserTabBar::refreshChip);
    // Gives the fresh bar its sizes, spacing and tooltip for an empty set of tabs; it needs the
    // widgets made above.
    setInputs({});
}

BrowserTabChip* BrowserTabBar::chip(const QUuid& tabID) const { return m_chipByTab.value(tabID); }
QAbstractButton* BrowserTabBar::newTabButton() const { return m_new; }
// Asks for `isHidden` and not `isVisible`, so the button is also found while the bar itself is not
// on screen yet.
QAbstractButton* BrowserTabBar::awayButton() const { return m_away->isHidden() ? nullptr : m_away; }

// Takes over `view` and deletes the one before it, so a caller must not pass the current view
// again. Null hides the whole leading part, the divider included.
void BrowserTabBar::setLeading(QWidget* view)
{
    delete m_leadingView;
    m_leadingView = view;
    if (view)
        m_leadingRow->insertWidget(0, view);
    m_leading->setVisible(view != nullptr);
}

// Replaces everything the bar shows. The old tab ids and selection are noted before the inputs are
// overwritten, since they decide at the end whether to scroll.
void BrowserTabBar::setInputs(Inputs inputs)
{
    QList<QUuid> before;
    for (const BrowserTab& tab : m_inputs.tabs)
        before << tab.id;
    const std::optional<QUuid> selectedBefore = m_inputs.selectedID;
    m_inputs = std::move(inputs);
    const bool compact = m_inputs.isCompact;

    m_row->setSpacing(compact ? 2 : 6);
    m_chips->setSpacing(compact ? 2 : 4);
    m_chips->setContentsMargins(compact ? 0 : 8, compact ? 0 : 6, compact ? 0 : 8, 0);
    const int rowHeight = compact ? 24 : 36;
    m_strip->setFixedHeight(rowHeight);
    m_chipRow->setMinimumHeight(rowHeight);
    m_new->setFixedSize(compact ? QSize(24, 24) : QSize(26, 22));
    m_new->setSymbolSize(compact ? 10 : 12);
    m_new->setToolTip(compact || !m_inputs.namesNewTabKey
                          ? QStringLiteral("New browser tab")
                          : QStringLiteral("New browser tab (%1)")
                                .arg(QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText)));
    // The new-tab button's trailing padding, else the away button's.
    m_row->setContentsMargins(0, 0, m_inputs.awayProfile ? 8 : compact ? 0 : 10, 0);

    // The driver's tint goes first, then the given tint if it is valid, then the system blue.
    const QColor chipTint
        = m_inputs.driverTint.value_or(m_inputs.tint.isValid() ? m_inputs.tint : systemColor(TintColor::blue, palette()));
    if (m_inputs.awayProfile) {
        static_cast<AwayProfileButton*>(m_away)->present(QStringLiteral("\u2726 %1 is working in %2")
                                                          .arg(m_inputs.agentDriver.value_or(QStringLiteral("Agent")),
                                                               m_inputs.awayProfile->name),
                                                      chipTint);
    }
    m_away->setVisible(m_inputs.awayProfile.has_value());

    // Chips are kept per tab, so a chip under the pointer stays hovered.
    QHash<QUuid, BrowserTabChip*> kept;
    QList<QUuid> now;
    for (const BrowserTab& tab : m_inputs.tabs) {
        now << tab.id;
        // `take` removes the chip from the old map, so after the loop that map holds just the
        // chips whose tabs are gone.
        BrowserTabChip* chip = m_chipByTab.take(tab.id);
        if (!chip) {
            chip = new BrowserTabChip(m_chipRow);
            // The id is captured by value, because the tab in `m_inputs` is replaced by the next
            // call while the chip lives on.
            connect(chip, &QAbstractButton::clicked, this, [this, id = tab.id] {
                if (onSelect)
                    onSelect(id);
            });
            chip->onClose = [this, id = tab.id] {
                if (onClose)
                    onClose(id);
            };
        }
        kept.insert(tab.id, chip);
    }
    for (BrowserTabChip* gone : std::as_const(m_chipByTab)) {
        // It may be running the click that closed its tab.
        gone->hide();
        gone->deleteLater();
    }
    m_chipByTab = kept;
    // Deletes the layout's items but not the chips in them, so the same widgets can be added again
    // in the new order.
    while (m_chips->count() > 0)
        delete m_chips->takeAt(0);
    for (const BrowserTab& tab : m_inputs.tabs)
        m_chips->addWidget(m_chipByTab.value(tab.id), 0, Qt::AlignBottom);
    // Takes up the spare room, so a few chips stay together at the left.
    m_chips->addStretch();
    // Before the chips are shown, so a new one does not appear without its title.
    refreshChips();
    for (BrowserTabChip* chip : std::as_const(m_chipByTab))
        chip->show();
    update();

    // The lists are compared in order, so a moved tab counts as a change. With new tints or titles
    // only, the row stays where the person scrolled it.
    if (now != before || m_inputs.selectedID != selectedBefore)
        centreSelection();
}

void BrowserTabBar::refreshChips()
{
    for (const BrowserTab& tab : m_inputs.tabs)
        refreshChip(tab.id);
}

void BrowserTabBar::refreshChip(const QUuid& tabID)
{
    BrowserTabChip* chip = m_chipByTab.value(tabID);
    // The registry also reports tabs that are not in this bar; they have no chip here. A chip
    // exists just for a tab in `m_inputs`, which is why the search below finds its tab.
    if (!chip)
        return;
    const auto tab = std::find_if(m_inputs.tabs.begin(), m_inputs.tabs.end(),
                                  [&](const BrowserTab& each) { return each.id == tabID; });
    // A tab without a controller is titled by its address and does not count as loading.
    const WebController* controller = m_registry.existingController(tabID);
    const std::optional<QString> pageTitle = controller ? controller->pageTitle() : std::nullopt;
    BrowserTabChip::Look look;
    look.title = tabTitle(pageTitle, tab->address);
    // Keeps the full page title, counter included, above the address.
    look.tooltip = pageTitle.value_or(look.title) + QLatin1Char('\n') + tab->address;
    look.tint = m_inputs.driverTint.value_or(m_inputs.tint.isValid() ? m_inputs.tint : systemColor(TintColor::blue, palette()));
    look.isSelected = tabID == m_inputs.selectedID;
    look.isLoading = controller && controller->isLoading();
    // The driver's name goes first, then the name stored for the tab, then "Agent".
    if (const auto agent = m_inputs.agentTabs.constFind(tabID); agent != m_inputs.agentTabs.cend())
        look.agent = m_inputs.agentDriver.value_or(agent->isEmpty() ? QStringLiteral("Agent") : *agent);
    look.isPrivate = tab->isPrivate;
    look.isCompact = m_inputs.isCompact;
    chip->setLook(look);
    noteTabs();
}

// Writes the row as one line with the selected tab in brackets, for example "Inbox [Docs] News". A
// bar that is not visible writes nothing, so it does not replace the note of one that is.
void BrowserTabBar::noteTabs() const
{
    if (!isVisible())
        return;
    QStringList shown;
    for (const BrowserTab& tab : m_inputs.tabs)
        if (const BrowserTabChip* chip = m_chipByTab.value(tab.id))
            shown << (chip->look().isSelected ? QStringLiteral("[%1]") : QStringLiteral("%1")).arg(chip->look().title);
    Diagnostics::note(QStringLiteral("browserTabs"), shown.join(QLatin1Char(' ')));
}

void BrowserTabBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    noteTabs();
    // Centring done while the bar was hidden may have used a width that was not final.
    centreSelection();
}

// After the chips are laid out.
void BrowserTabBar::centreSelection()
{
    // Several calls before the event loop runs again lead to one scroll. The selection is read
    // when the timer fires, so the latest one counts, and the timer is dropped if the bar is
    // destroyed first.
    if (m_centrePending)
        return;
    m_centrePending = true;
    QTimer::singleShot(0, this, [this] {
        m_centrePending = false;
        BrowserTabChip* selected = m_inputs.selectedID ? m_chipByTab.value(*m_inputs.selectedID) : nullptr;
        if (!selected)
            return;
        // Carries out a pending layout now; without it a newly added chip would still have its old
        // position.
        m_chipRow->layout()->activate();
        const int centre = selected->geometry().center().x();
        // A chip centred at 700 in a viewport 400 wide scrolls to 500. One centred at 90 would
        // give −110, which the scroll bar limits to its start.
        m_strip->horizontalScrollBar()->setValue(centre - m_strip->viewport()->width() / 2);
    });
}

void BrowserTabBar::paintEvent(QPaintEvent*)
{
    if (m_inputs.isCompact)
        return;
    QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

} // namespace mirovanti
