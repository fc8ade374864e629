/*
 * Shows past sessions as a paged list that engine chips and a search field narrow down, and hands
 * what the person picks to callbacks given by the creator. Nearly everything ends in rebuild:
 * typing, a chip, a page step, new inputs or a palette change alter some members, and rebuild then
 * derives labels, the filtered records, the page and the rows from them. Rows are thrown away each
 * time, so whatever must outlive one, such as a half-typed title, is kept in the picker. Row
 * handlers hold copies of their record, because a callback may replace the inputs and the list
 * while it runs.
 */
#include "app/Views/SessionPane/HarnessSessionPicker.h"
#include "core/Render/MarkdownBlocks.h"

#include "app/Diagnostics/Diagnostics.h"
#include "core/Foundation/RelativeDate.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/System/AppActions.h"
#include "app/Style/Brand.h"
#include "app/Views/SessionPane/RemoteSessionsLoadingView.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/PaneChip.h"
#include "app/Widgets/SearchWell.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace mirovanti {

namespace {

constexpr int pastSessionsWidth = 360;
// The order of the chips, and of the homes collected when the picker shows. The constructor fills
// m_engines with the same three: a provider added only here would get a checked chip while its
// sessions stay filtered out.
const HarnessProvider pickerEngines[] = {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini};

// Calls a copy of the creator's function: what it does may give the picker
// new inputs, which would end the function while it runs.
template <typename Function, typename... Arguments>
void callHeld(const Function& function, const Arguments&... arguments)
{
    // A callback that was not set is skipped.
    if (const Function held = function)
        held(arguments...);
}

QFrame* pickerDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette ink = line->palette();
    ink.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::primary, parent->palette()), 0.1));
    line->setPalette(ink);
    return line;
}

// An engine filter chip: the mark and the engine's name in a pane chip shell.
class PickerEngineChip : public QAbstractButton {
public:
    PickerEngineChip(HarnessProvider provider, QWidget* parent)
        : QAbstractButton(parent)
        , m_provider(provider)
    {
        setCheckable(true);
        setText(label(provider));
        setAccessibleName(label(provider) + QStringLiteral(" filter"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The signal is toggled rather than clicked, so the description also follows setChecked.
        // The picker checks each chip right after making it, which sets the first description.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            setAccessibleDescription(on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
            update();
        });
    }

    QSize sizeHint() const override
    {
        // The width is the text plus 37: the 12 wide mark, a gap of 5 and 20 of padding. The
        // painter starts the text at 26, after 9 + 12 + 5, and ends its rectangle 4 before the
        // right edge, so a text 40 wide makes a chip of 77 and has 47 to draw in. The two methods
        // have to change together.
        return {int(QFontMetricsF(systemFont(11, QFont::Medium)).horizontalAdvance(text())) + 12 + 5 + 20, 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPaneChipShell(painter, QRectF(rect()), Brand::accent, isChecked(), palette());
        ProviderChipLogo::paint(painter, QRectF(9, (height() - 12) / 2.0, 12, 12), m_provider, palette());
        painter.setFont(systemFont(11, QFont::Medium));
        painter.setPen(isChecked() ? Brand::accent : labelColor(LabelLevel::secondary, palette()));
        painter.drawText(QRectF(26, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    HarnessProvider m_provider;
};

// A small capsule label, drawn in the palette of the moment.
class PickerBadge : public QLabel {
public:
    PickerBadge(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setFont(systemFont(9.5, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Six pixels on each side leave room for the round ends, whose radius is half the height.
        return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(labelColor(LabelLevel::secondary, palette()));
        painter.drawText(capsule, Qt::AlignCenter, text());
    }
};

// The notice reads in orange, as the other notices of a file that could not be read do.
void colourNotice(QLabel& notice)
{
    QPalette tinted = notice.palette();
    tinted.setColor(QPalette::WindowText, systemColor(TintColor::orange, notice.palette()));
    notice.setPalette(tinted);
}

QLabel* pickerBadge(const QString& text, QWidget* parent)
{
    return new PickerBadge(text, parent);
}

// The ink is resolved from the parent's palette once, when the label is made. A label that
// outlives a palette change has to be coloured again, which changeEvent does by hand for the page
// range.
QLabel* pickerText(const QString& text, const QFont& font, LabelLevel level, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, labelColor(level, parent->palette()));
    label->setPalette(ink);
    return label;
}

// One past session: a button over the whole row with a context menu.
class PastSessionRowButton : public QAbstractButton {
public:
    PastSessionRowButton(bool selected, std::function<void(QPoint)> menu, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(selected)
        , m_menu(std::move(menu))
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The vertical policy is fixed, so this height is the row's height. The fallback serves only
    // while the button has no layout yet.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(300, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The selected row keeps its own fill under the pointer; the hover fill is for the others.
        QColor fill = m_selected ? withOpacity(Brand::accent, 0.12) : QColor(Qt::transparent);
        if (underMouse() && !m_selected)
            fill = withOpacity(labelColor(LabelLevel::primary, palette()), 0.05);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        // The hover state is read only while painting, so entering and leaving must each ask for a
        // repaint.
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }
    // The position is global because the menu is popped up in screen coordinates.
    void contextMenuEvent(QContextMenuEvent* event) override { m_menu(event->globalPos()); }

private:
    bool m_selected;
    std::function<void(QPoint)> m_menu;
};

} // namespace

HarnessSessionPicker::HarnessSessionPicker(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_engines({HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
{
    setFixedWidth(pastSessionsWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 8);
    column->setSpacing(6);
    m_title = new SessionPickerTitle(QString(), this);
    column->addWidget(m_title);
    column->addWidget(pickerDivider(this));
    // The label is made only here, so a picker created without a notice never gains one; setInputs
    // keeps the first notice for that reason.
    if (m_inputs.notice) {
        m_notice = new QLabel(*m_inputs.notice, this);
        // Plain text keeps characters such as < in the notice from being read as markup.
        m_notice->setTextFormat(Qt::PlainText);
        m_notice->setFont(systemFont(11));
        m_notice->setWordWrap(true);
        m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        colourNotice(*m_notice);
        column->addWidget(m_notice);
    }

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const HarnessProvider provider : pickerEngines) {
        auto* chip = new PickerEngineChip(provider, this);
        chip->setChecked(true);
        // The handler listens to clicked, which setChecked does not emit, so neither the initial
        // check above nor the one in pressChip calls it.
        connect(chip, &QAbstractButton::clicked, this, [this, provider] { pressChip(provider); });
        chips->addWidget(chip);
        m_chips.insert(provider, chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 12, this));
    m_search = new QLineEdit(this);
    makeClearField(*m_search);
    m_search->setPlaceholderText(m_inputs.isRemote ? QStringLiteral("Search titles and previews")
                                                   : QStringLiteral("Search titles and contents"));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(this);
    m_clear->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark.circle.fill"), labelColor(LabelLevel::tertiary, palette()),
                                        12, devicePixelRatioF())));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->hide();
    // Emptying the field goes through textChanged below, which hides this button, returns to the
    // first page and rebuilds, so nothing more is needed here.
    connect(m_clear, &QToolButton::clicked, m_search, [this] { m_search->setText(QString()); });
    searchRow->addWidget(m_clear);
    column->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        // Another search makes another list, so a page reached in the old one means nothing in it.
        m_page = 0;
        rebuild();
    });
    column->addWidget(pickerDivider(this));

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    column->addWidget(m_list);

    // This divider is kept in a member because it hides and shows together with the pager.
    m_pagerDivider = pickerDivider(this);
    column->addWidget(m_pagerDivider);
    m_pager = new QWidget(this);
    auto* pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    m_previous = new QToolButton(m_pager);
    m_previous->setIcon(symbolIcon(QStringLiteral("chevron.left")));
    m_previous->setAutoRaise(true);
    m_previous->setAccessibleName(QStringLiteral("Previous page"));
    // Neither page button checks a bound: setPage stops at zero and rebuild stops at the last
    // page.
    connect(m_previous, &QToolButton::clicked, this, [this] { setPage(m_page - 1); });
    m_range = pickerText(QString(), systemFont(11), LabelLevel::secondary, m_pager);
    m_next = new QToolButton(m_pager);
    m_next->setIcon(symbolIcon(QStringLiteral("chevron.right")));
    m_next->setAutoRaise(true);
    m_next->setAccessibleName(QStringLiteral("Next page"));
    connect(m_next, &QToolButton::clicked, this, [this] { setPage(m_page + 1); });
    pager->addWidget(m_previous);
    pager->addStretch(1);
    pager->addWidget(m_range);
    pager->addStretch(1);
    pager->addWidget(m_next);
    column->addWidget(m_pager);

    column->addWidget(pickerDivider(this));
    // A remote picker has no terminal row, so m_terminalRow has to be tested before use, as
    // rebuild does.
    if (!m_inputs.isRemote) {
        m_terminalRow = new SessionActionRow(QStringLiteral("Open This Session in a Terminal Tab"),
                                             QStringLiteral("terminal"), [this] {
                                                 callHeld(m_inputs.onOpenInTerminal);
                                                 // The dismissal is read from the inputs only after
                                                 // the first callback has returned, so if that one
                                                 // supplied new inputs, theirs is called.
                                                 callHeld(m_inputs.dismiss);
                                             }, this);
        column->addWidget(m_terminalRow);
    }
    m_rescanRow = new SessionActionRow(m_inputs.isRemote ? QStringLiteral("Reload from Server")
                                                         : QStringLiteral("Rescan Transcripts"),
                                       QStringLiteral("arrow.clockwise"), [this] {
                                           callHeld(m_inputs.onRescan);
                                       }, this);
    column->addWidget(m_rescanRow);
    // This has to come last: rebuild uses the title, the search field, the list, the pager and the
    // rescan row without testing them.
    rebuild();
}

// The notice and the remote or local variant stay as they were at creation, because the widgets
// for them are made only in the constructor; a notice in the new inputs is dropped. The search,
// the chips, the page and a rename in progress are kept too, with the page pulled back if the new
// list is shorter.
void HarnessSessionPicker::setInputs(Inputs inputs)
{
    const bool remote = m_inputs.isRemote;
    // Taken out first, since the assignment below overwrites the whole struct.
    std::optional<QString> notice = std::move(m_inputs.notice);
    m_inputs = std::move(inputs);
    m_inputs.isRemote = remote; // the variant is fixed when the picker is made
    m_inputs.notice = std::move(notice);
    rebuild();
}

void HarnessSessionPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows take their colours from the palette they were made under.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // The range label belongs to the pager, which rebuild reuses instead of making anew, so
        // its ink is renewed here. The notice is handled below for the same reason.
        QPalette ink = m_range->palette();
        ink.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
        m_range->setPalette(ink);
        if (m_notice)
            colourNotice(*m_notice);
        rebuild();
    }
}

void HarnessSessionPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The homes are read again at each show, so ones that changed while the picker was hidden are
    // noticed.
    collectHomes();
}

void HarnessSessionPicker::collectHomes()
{
    // Remote labels come from the records alone and need no homes from this machine.
    if (m_inputs.isRemote)
        return;
    m_homes.clear();
    for (const HarnessProvider provider : pickerEngines)
        for (EngineSessionHome& home : EngineSessionHomes::current(provider))
            m_homes.push_back(std::move(home));
    // The constructor built its rows before any home was collected, so the labels and the rows are
    // made again with them.
    rebuild();
}

// Maps each record's id to its label. A local record may map to an empty optional, which means it
// has none; the row then shows no profile badge and the search has no label to match.
QHash<QString, std::optional<QString>> HarnessSessionPicker::labels() const
{
    QHash<QString, std::optional<QString>> labels;
    // The object is named so that it lives until the function returns and covers the whole loop; a
    // temporary would be gone before the first label is made.
    const SessionPickerLabels::BoundHomes bound(m_homes);
    for (const SessionRecord& record : m_inputs.records) {
        // When an id occurs twice, the first record decides the label for both.
        if (labels.contains(record.id))
            continue;
        if (m_inputs.isRemote) {
            QString label = QStringLiteral("Default");
            // The order decides which label wins: a pending choice of account hides the profile
            // name, and a profile name hides the account. A record with profile Team and account
            // work reads Team, and one with none of the three keeps Default.
            if (record.needsProfileChoice.value_or(false))
                label = QStringLiteral("Choose account");
            else if (record.provenance && record.provenance->profileName)
                label = *record.provenance->profileName;
            else if (record.account)
                label = *record.account;
            labels.insert(record.id, label);
        }
        else
            labels.insert(record.id, m_inputs.profileLabel ? m_inputs.profileLabel(record)
                                                           : SessionPickerLabels::profileLabel(record));
    }
    return labels;
}

// Scope and engine must both fit; after that a match by the creator's search or by the label is
// enough. The result keeps the order of the input records, as nothing is sorted here.
std::vector<SessionRecord> HarnessSessionPicker::filtered(SessionPickerScope scope,
                                                          const QHash<QString, std::optional<QString>>& labels) const
{
    // The label is compared with the trimmed text while matchesSearch gets it as typed. For a
    // search of work with a blank on either side, the label test still finds Workspace, and the
    // callback decides for itself what the blanks mean.
    const QString query = m_search->text().trimmed();
    const QString search = m_search->text();
    std::vector<SessionRecord> kept;
    for (const SessionRecord& record : m_inputs.records) {
        if (!sessionPickerScopeIncludes(scope, record, m_inputs.isRemote) || !m_engines.contains(record.engine))
            continue;
        if (m_inputs.matchesSearch && m_inputs.matchesSearch(record, search)) {
            kept.push_back(record);
            continue;
        }
        const std::optional<QString> label = labels.value(record.id);
        // A text contains the empty string, so without the first test an empty search would let in
        // every record that has a label. With nothing typed, matchesSearch alone decides what is
        // listed.
        if (!query.isEmpty() && label && label->contains(query, Qt::CaseInsensitive))
            kept.push_back(record);
    }
    return kept;
}

QString HarnessSessionPicker::countText() const
{
    // Counts all records that passed the filters, not just the rows on the page.
    const std::size_t n = m_shown.size();
    return n == 1 ? QStringLiteral("1 session") : QStringLiteral("%1 sessions").arg(n);
}

QString HarnessSessionPicker::rangeText() const
{
    // isHidden looks only at the pager's own flag, while isVisible also needs its window to be on
    // screen. The text can therefore be read before the picker is shown, and is empty when
    // everything fits on one page.
    return m_pager->isVisible() || !m_pager->isHidden() ? m_range->text() : QString();
}

QStringList HarnessSessionPicker::shownTitles() const
{
    // Reads the titles back from the widgets really in the list. The recordID property tells a row
    // from the empty or loading view, and the tooltip holds the whole title even where the label
    // is cut.
    QStringList titles;
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget* row = m_listLayout->itemAt(i)->widget(); row && row->property("recordID").isValid())
            titles << row->toolTip();
    return titles;
}

QString HarnessSessionPicker::emptyTitle() const
{
    // Found by object name, so it gives an empty string while rows or the loading view are in the
    // list. Views from an earlier rebuild are not found, as they have already left m_list.
    const QLabel* title = m_list->findChild<QLabel*>(QStringLiteral("emptyTitle"));
    return title ? title->text() : QString();
}

QString HarnessSessionPicker::emptyDetail() const
{
    const QLabel* detail = m_list->findChild<QLabel*>(QStringLiteral("emptyDetail"));
    return detail ? detail->text() : QString();
}

QString HarnessSessionPicker::noticeText() const
{
    return m_notice ? m_notice->text() : QString();
}

QAbstractButton* HarnessSessionPicker::engineChip(HarnessProvider provider) const
{
    return m_chips.value(provider);
}

QAbstractButton* HarnessSessionPicker::previousButton() const
{
    return m_previous;
}

QAbstractButton* HarnessSessionPicker::nextButton() const
{
    return m_next;
}

QLineEdit* HarnessSessionPicker::renameField() const
{
    return m_renameField;
}

QMessageBox* HarnessSessionPicker::deleteAlert() const
{
    return m_deleteAlert;
}

QWidget* HarnessSessionPicker::row(const QString& id) const
{
    // Knows only the rows of the current page; a record on another page or filtered out gives
    // null.
    return m_rows.value(id);
}

QString HarnessSessionPicker::displayedTitle(const SessionRecord& record) const
{
    // A missing title and an empty one are treated alike. The rename draft starts from this text
    // too, so an untitled session begins with the placeholder as its editable title.
    return record.title && !record.title->isEmpty() ? *record.title : QStringLiteral("Untitled session");
}

void HarnessSessionPicker::setPage(int page)
{
    // Only the lower bound is kept here, since the number of pages is known once rebuild has
    // filtered: page 9 of a list with three pages becomes 2, the last one counting from zero.
    m_page = std::max(0, page);
    rebuild();
}

void HarnessSessionPicker::pressChip(HarnessProvider provider)
{
    if (m_engines.contains(provider))
        m_engines.remove(provider);
    else
        m_engines.insert(provider);
    // The set of engines decides and the chip follows. After a click the button has already
    // switched itself and this changes nothing; it keeps the two alike when the call comes from
    // elsewhere. The provider must have a chip.
    m_chips.value(provider)->setChecked(m_engines.contains(provider));
    m_page = 0;
    rebuild();
}

void HarnessSessionPicker::rebuild()
{
    // The labels come first because the filter searches them. Both results stay in members, as the
    // count and the row menu read them later.
    m_shownLabels = labels();
    m_shown = filtered(m_scope, m_shownLabels);
    const int n = int(m_shown.size());
    // Rounds up, with one page as the least so that an empty list clamps the page to zero. If
    // pageSize were 10, 21 records would give 30 / 10 = 3 pages.
    const int pages = std::max(1, (n + pageSize - 1) / pageSize);
    // A list that shrank below the page moves the picker to its last page.
    if (m_page > pages - 1)
        m_page = pages - 1;
    m_title->setDetail(countText());
    if (m_terminalRow)
        m_terminalRow->setEnabled(m_inputs.canOpenInTerminal);
    // Only a remote load in progress blocks the row; a local rescan can be asked for at any time.
    m_rescanRow->setEnabled(!(m_inputs.isRemote && m_inputs.remotePhase.kind == RemoteSessionLoading::Phase::Kind::loading));

    // The map points at the widgets removed below, so it is emptied before they go.
    m_rows.clear();
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once; deleted later, as its own click may be running.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands over the layout item but not the widget in it, so the two are disposed of
        // separately.
        delete item;
    }
    // Outside the ready phase the loading view takes the place of the rows, even if records are
    // already held.
    if (m_inputs.isRemote && m_inputs.remotePhase.kind != RemoteSessionLoading::Phase::Kind::ready) {
        m_listLayout->addWidget(new RemoteSessionsLoadingView(m_inputs.remoteHostName, m_inputs.remotePhase, true,
                                                              m_inputs.onRescan, m_list));
    } else if (n > 0) {
        // With a pageSize of 10 and 21 records, the last page has index 2 and runs from 20 up to
        // min(21, 30), which makes a single row.
        for (int i = m_page * pageSize; i < std::min(n, (m_page + 1) * pageSize); ++i) {
            const SessionRecord& record = m_shown[std::size_t(i)];
            QWidget* row = makeRow(record, m_shownLabels.value(record.id), m_list);
            m_rows.insert(record.id, row);
            m_listLayout->addWidget(row);
        }
    } else {
        m_listLayout->addWidget(makeEmpty(m_list));
    }

    const bool paged = pages > 1;
    m_pagerDivider->setVisible(paged);
    m_pager->setVisible(paged);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < pages - 1);
    // The same example reads 21–21 of 21. An empty list would read 1–0 of 0, but the pager is
    // hidden then.
    m_range->setText(QStringLiteral("%1–%2 of %3").arg(pageSize * m_page + 1).arg(std::min(n, pageSize * (m_page + 1))).arg(n));
    // The number of rows changes the height, so a visible window around the picker is fitted again
    // as well. When the picker is the window itself, the call below does it.
    if (QWidget* top = window(); top && top != this && top->isVisible())
        top->adjustSize();
    adjustSize();
    Diagnostics::note(QStringLiteral("sessionPicker"), countText() + QStringLiteral(": ") + shownTitles().join(QStringLiteral(" | ")));
}

QWidget* HarnessSessionPicker::makeEmpty(QWidget* parent) const
{
    QString symbol = QStringLiteral("magnifyingglass");
    QString title;
    QString detail;
    // The cases go from the widest cause to the narrowest: no records at all, then a search, then
    // the filters. This looks at the unfiltered inputs, so a list emptied by the chips is not
    // reported as having no sessions. A search of blanks alone still counts as a search.
    if (m_inputs.records.empty()) {
        symbol = QStringLiteral("clock");
        title = QStringLiteral("No sessions yet");
        detail = QStringLiteral("Your conversations will appear here as you work.");
    } else if (!m_search->text().isEmpty()) {
        title = QStringLiteral("No search results");
        detail = QStringLiteral("Try another phrase or change the filters.");
    } else {
        title = QStringLiteral("No sessions in this view");
        detail = QStringLiteral("Choose another type or engine to see more sessions.");
    }
    auto* empty = new QWidget(parent);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(6);
    column->addWidget(new SymbolView(symbol, 22, empty), 0, Qt::AlignHCenter);
    QLabel* heading = pickerText(title, systemFont(13, QFont::DemiBold), LabelLevel::primary, empty);
    // emptyTitle and emptyDetail look the labels up by these names, so both sides must change
    // together.
    heading->setObjectName(QStringLiteral("emptyTitle"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel* text = pickerText(detail, systemFont(11), LabelLevel::secondary, empty);
    text->setObjectName(QStringLiteral("emptyDetail"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return empty;
}

QWidget* HarnessSessionPicker::makeRow(const SessionRecord& record, const std::optional<QString>& profile,
                                       QWidget* parent)
{
    const QString title = displayedTitle(record);
    const bool selected = m_inputs.selectedID && *m_inputs.selectedID == record.id;
    // The holder wraps the button and, during a rename, the editor beneath it. The editor stays
    // outside the button, so working in it does not press the row.
    auto* holder = new QWidget(parent);
    holder->setProperty("recordID", record.id);
    holder->setToolTip(title);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);

    const QString id = record.id;
    // Only the id is captured: contextMenu looks the record up when the menu is asked for and
    // gives null if it is no longer listed.
    auto* button = new PastSessionRowButton(selected, [this, id](QPoint at) {
        if (QMenu* menu = contextMenu(id))
            menu->popup(at);
    }, holder);
    QStringList accessible {title, label(record.engine)};
    if (profile)
        accessible << *profile;
    button->setAccessibleName(accessible.join(QStringLiteral(", ")));
    button->setToolTip(title);
    // The record is captured by value, since the callback may lead to a rebuild that replaces
    // m_shown during the click.
    connect(button, &QAbstractButton::clicked, this, [this, record] {
        callHeld(m_inputs.onSelect, record);
        callHeld(m_inputs.dismiss);
    });
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(10);
    line->addWidget(new ProviderChipLogoView(record.engine, 26, button), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* heading = pickerText(title, systemFont(12.5, QFont::Medium), LabelLevel::primary, button);
    heading->setWordWrap(m_inputs.isRemote);
    // Caps the title at two lines for a remote session and one for a local one, plus 2 pixels: a
    // line spacing of 16 gives 34 or 18.
    heading->setMaximumHeight(QFontMetrics(heading->font()).lineSpacing() * (m_inputs.isRemote ? 2 : 1) + 2);
    // The text's own width is ignored, so a long title is cut to the space left instead of pushing
    // the row wider than the picker.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(heading);
    // A reply's words, not its Markdown.
    if (const QString words = record.preview ? MarkdownBlocks::plainText(*record.preview) : QString(); !words.isEmpty()) {
        QLabel* preview = pickerText(words, systemFont(11), LabelLevel::secondary, button);
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(preview);
    }
    // Without an isResumable callback no row is marked as read-only.
    if (m_inputs.isResumable && !m_inputs.isResumable(record))
        texts->addWidget(pickerText(QStringLiteral("read-only"), systemFont(10.5), LabelLevel::tertiary, button));
    line->addLayout(texts, 1);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(2);
    trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A conversation without a finished turn has no time to show.
    if (const QString ago = abbreviatedRelativeDate(record.lastActivity, QDateTime::currentDateTimeUtc());
        !ago.isEmpty()) {
        QLabel* when = pickerText(ago, systemFont(10.5), LabelLevel::secondary, button);
        when->setAlignment(Qt::AlignRight);
        trailing->addWidget(when, 0, Qt::AlignRight);
    }
    if (profile && !profile->isEmpty())
        trailing->addWidget(pickerBadge(*profile, button), 0, Qt::AlignRight);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(4);
    if (record.model && !record.model->isEmpty())
        badges->addWidget(pickerBadge(*record.model, button));
    // The pane origin gets no badge. A remote record that has a kind reads agent, whatever its
    // origin is called.
    if (record.origin != SessionRecord::Origin::pane)
        badges->addWidget(pickerBadge(m_inputs.isRemote && record.kind ? QStringLiteral("agent")
                                                                       : toString(record.origin),
                                      button));
    if (badges->count() > 0)
        trailing->addLayout(badges);
    auto* trailingBox = new QWidget(button);
    // The attribute covers the children too, so a click on a badge or on the time reaches the
    // button beneath.
    trailingBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailingBox->setLayout(trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    // Keeps a long model or profile name from taking the width the title needs.
    trailingBox->setMaximumWidth(112);
    line->addWidget(trailingBox);
    if (selected) {
        auto* check = new SymbolView(QStringLiteral("checkmark"), 12, button);
        check->setTint(Brand::accent);
        line->addWidget(check, 0, Qt::AlignVCenter);
    }
    // This has to follow the last label added to the button, because it only finds the ones
    // already there.
    for (QLabel* label : button->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(button);

    if (m_renaming && m_renaming->id == record.id) {
        auto* editor = new QHBoxLayout;
        // The left margin is 8 + 26 + 10, the row's margin, its logo and its spacing, so the field
        // starts under the title.
        editor->setContentsMargins(44, 0, 4, 4);
        m_renameField = new QLineEdit(holder);
        m_renameField->setPlaceholderText(QStringLiteral("Session title"));
        m_renameField->setText(m_renameTitle);
        // Each edit is saved in the picker, so a rebuild in the middle of a rename makes a new
        // field with the text typed so far.
        connect(m_renameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_renameTitle = text; });
        connect(m_renameField, &QLineEdit::returnPressed, this, &HarnessSessionPicker::commitRename);
        editor->addWidget(m_renameField, 1);
        auto* save = new QPushButton(QStringLiteral("Save"), holder);
        connect(save, &QPushButton::clicked, this, &HarnessSessionPicker::commitRename);
        editor->addWidget(save);
        auto* cancel = new QToolButton(holder);
        cancel->setIcon(symbolIcon(QStringLiteral("xmark")));
        cancel->setAutoRaise(true);
        cancel->setAccessibleName(QStringLiteral("Cancel"));
        connect(cancel, &QToolButton::clicked, this, [this] {
            m_renaming.reset();
            // The rebuild is queued because it removes the row holding the button whose click is
            // running.
            QMetaObject::invokeMethod(this, &HarnessSessionPicker::rebuild, Qt::QueuedConnection);
        });
        editor->addWidget(cancel);
        stack->addLayout(editor);
        // Once the row menu that asked for it has closed and handed the focus back to the popover.
        QTimer::singleShot(
            0, m_renameField, [field = m_renameField, selects = std::exchange(m_renameSelectsTitle, false)] {
                // The field is also the timer's context object, so if it is destroyed before the
                // timer fires, this does not run.
                field->setFocus(Qt::OtherFocusReason);
                // The flag is taken and cleared in one step, so only the first field after
                // startRename selects its text. A field remade later leaves the draft unselected,
                // where the next key would otherwise replace it all.
                if (selects)
                    field->selectAll();
            });
    }
    return holder;
}

QMenu* HarnessSessionPicker::contextMenu(const QString& id)
{
    const auto found = std::find_if(m_shown.begin(), m_shown.end(), [&](const SessionRecord& r) { return r.id == id; });
    if (found == m_shown.end())
        return nullptr;
    // A copy, because the menu stays open after this returns and a rebuild may replace m_shown
    // meanwhile.
    const SessionRecord record = *found;
    auto* menu = new QMenu(this);
    // A menu is made for each request and deletes itself on closing, so callers must not hold on
    // to it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_inputs.isRemote)
        connect(menu->addAction(QStringLiteral("Rename…")), &QAction::triggered, this,
                [this, record] { startRename(record); });
    connect(menu->addAction(QStringLiteral("Copy ID")), &QAction::triggered, this, [this, record] {
        // A local session gives its cliID when it has one and its own id otherwise; a remote one
        // always gives the record's id.
        const QString text = !m_inputs.isRemote && record.cliID ? *record.cliID : record.id;
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(text);
    });
    if (record.transcriptPath)
        connect(menu->addAction(QStringLiteral("Reveal Transcript")), &QAction::triggered, this,
                [path = *record.transcriptPath] { AppActions::revealInFileManager(path); });
    // Close is offered only when canClose is set and agrees for this record.
    if (m_inputs.canClose && m_inputs.canClose(record))
        connect(menu->addAction(QStringLiteral("Close")), &QAction::triggered, this, [this, record] {
            callHeld(m_inputs.onClose, record);
        });
    if (!m_inputs.isRemote) {
        menu->addSeparator();
        QAction* remove = menu->addAction(QStringLiteral("Delete…"));
        remove->setProperty("destructive", true);
        connect(remove, &QAction::triggered, this, [this, record] { askDelete(record); });
    }
    return menu;
}

void HarnessSessionPicker::startRename(const SessionRecord& record)
{
    // The draft and the flag must be in place before the rebuild, which makes the field from them.
    // There is one draft, so starting on another row drops the earlier one.
    m_renameTitle = displayedTitle(record);
    m_renaming = record;
    m_renameSelectsTitle = true;
    rebuild();
}

void HarnessSessionPicker::commitRename()
{
    // A second Enter or click on Save before the queued rebuild finds nothing to rename and stops
    // here.
    if (!m_renaming)
        return;
    // Cleared before the callback, so if that hands in new inputs, the rebuild it causes no longer
    // shows the editor.
    const SessionRecord record = *std::exchange(m_renaming, std::nullopt);
    // As typed: the creator decides what an empty or padded title means.
    callHeld(m_inputs.onRename, record, m_renameTitle);
    // Queued, as the field or the Save button is still sending its signal and the rebuild would
    // take it away.
    QMetaObject::invokeMethod(this, &HarnessSessionPicker::rebuild, Qt::QueuedConnection);
}

void HarnessSessionPicker::askDelete(const SessionRecord& record)
{
    m_deleting = record;
    // An alert left from an earlier request goes first, so only one question is open at a time.
    delete m_deleteAlert;
    // Owned by the window beneath the popover: the popover closes, and goes
    // with everything in it, as soon as the alert takes the focus.
    QWidget* owner = window();
    // Climbs through nested popups to the first window that is not one, and stops at a popup that
    // has no parent.
    while (owner->windowType() == Qt::Popup && owner->parentWidget())
        owner = owner->parentWidget()->window();
    m_deleteAlert = new QMessageBox(owner);
    m_deleteAlert->setIcon(QMessageBox::Warning);
    m_deleteAlert->setText(QStringLiteral("Delete session?"));
    m_deleteAlert->setInformativeText(QStringLiteral("Removes this entry and the app’s copy. The CLI transcript stays on disk."));
    m_deleteAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = m_deleteAlert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    markDestructiveButtons(m_deleteAlert);
    m_deleteAlert->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is the caller's, so it holds when the picker has gone by then.
    connect(m_deleteAlert, &QMessageBox::finished, m_deleteAlert,
            [picker = QPointer(this), confirm, alert = m_deleteAlert, onDelete = m_inputs.onDelete, record] {
                // The alert, not the picker, is the connection's context, so this also runs when
                // the picker is gone; the pointer is null then. The callback and the record were
                // copied in when the question was asked, so later inputs do not change them.
                if (picker)
                    picker->m_deleting.reset();
                // After the alert's click has unwound: the deletion may rebuild
                // this picker while the alert's button is still being clicked.
                if (alert->clickedButton() == confirm && onDelete)
                    QMetaObject::invokeMethod(
                        qApp, [onDelete, record] { onDelete(record); }, Qt::QueuedConnection);
            });
    // open returns at once instead of waiting for the answer, which arrives through finished
    // above.
    m_deleteAlert->open();
}

} // namespace mirovanti
