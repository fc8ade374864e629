/*
 * Builds the panel in which a thread's engine, model and effort are chosen. The tabs decide which
 * engine's models are listed and the search narrows them; both end in rebuildList, which discards
 * the rows and makes new ones from the filtered options. The engine in view may differ from the
 * selected one, so the two are kept apart. A click on a row or an effort leaves through the select
 * callback as a complete ThreadRole; the picker does not change its own copy of the selection.
 */
#include "app/Views/Composer/HarnessMainModelPicker.h"

#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/Brand.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Style/ComposerStyle.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

QString engineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

// The short effort badge of a role: none for Claude, the effort upper-cased or AUTO otherwise.
std::optional<QString> effortBadge(const ThreadRole& role)
{
    if (role.provider == HarnessProvider::claude)
        return std::nullopt;
    return role.effort.isEmpty() ? QStringLiteral("AUTO") : role.effort.toUpper();
}

QFont monospaced(qreal points)
{
    QFont f = systemFont(points);
    f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // Where DejaVu Sans Mono is not installed, the hint makes Qt look for another fixed-width
    // face.
    f.setStyleHint(QFont::Monospace);
    return f;
}

// One engine's tab, with its logo and name centred as a group. Whether it is selected is fixed at
// construction, because the picker makes new tabs whenever the engine in view changes.
class ModelPickerTab : public QAbstractButton {
public:
    ModelPickerTab(HarnessProvider provider, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_provider(provider)
        , m_selected(selected)
    {
        setText(engineName(provider));
        setAccessibleName(text());
        // Clicking a tab must not take the keyboard focus from the search field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool isSelectedTab() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            // The half-point inset below puts the one-point outline on pixel centres, so it is
            // drawn sharp and not cut off at the edge.
            painter.setPen(QPen(withOpacity(primary(this), 0.09), 1));
            painter.setBrush(withOpacity(primary(this), 0.10));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        painter.setFont(systemFont(12, QFont::DemiBold));
        const int textWidth = painter.fontMetrics().horizontalAdvance(text());
        // Logo 14, gap 7 and the text are centred together: in a tab 100 wide with text 39 wide,
        // the logo starts at 20 and the text at 41.
        const qreal left = (width() - (14 + 7 + textWidth)) / 2.0;
        ProviderChipLogo::paint(painter, QRectF(left, (height() - 14) / 2.0, 14, 14), m_provider, palette());
        painter.setPen(m_selected ? primary(this) : secondary(this));
        painter.drawText(QRectF(left + 14 + 7, 0, textWidth + 1, height()), Qt::AlignVCenter, text());
    }

private:
    HarnessProvider m_provider;
    bool m_selected;
};

QWidget* modelPickerDivider(QWidget* parent, qreal strength = 0.1)
{
    return new ComposerDivider(strength, parent);
}

} // namespace

// One model of the visible engine.
class HarnessModelRow : public QAbstractButton {
public:
    // The picker is the parent and also the source of the hover state and the engine logo when the
    // row paints. Selection and badge are fixed for the row's life, since rebuildList makes new
    // rows.
    HarnessModelRow(HarnessMainModelPicker* picker, HarnessOptionPicker::Option option, bool selected,
                    std::optional<QString> badge)
        : QAbstractButton(picker)
        , m_picker(picker)
        , m_option(std::move(option))
        , m_selected(selected)
        , m_badge(std::move(badge))
    {
        setFixedHeight(52);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(m_option.detail);
        setAccessibleName(m_option.label);
    }
    bool isSelectedRow() const { return m_selected; }

protected:
    // The hover lives in the picker, not in the row, so at most one row is ever marked.
    void enterEvent(QEnterEvent* event) override
    {
        m_picker->setHovered(m_option.id);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        // Qt delivers the leave of the old row before the enter of the next, so clearing here does
        // not wipe out the new row's mark.
        m_picker->setHovered(std::nullopt);
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Selection wins over hover: a selected row keeps its accent fill under the pointer.
        if (m_selected)
            painter.setBrush(withOpacity(Brand::accent, 0.10));
        else if (m_picker->hovered() == m_option.id)
            painter.setBrush(withOpacity(primary(this), 0.07));
        else
            painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);

        qreal x = 10;
        ProviderChipLogo::paint(painter, QRectF(x + 4, (height() - 22) / 2.0, 22, 22), m_picker->provider(),
                                palette());
        x += 30 + 10;
        // Room for the checkmark is kept in every row, selected or not, so texts wrap alike. In a
        // row 324 wide the text runs from 50 to 289.
        const qreal right = width() - 10 - 15 - 10;
        const QFont title = systemFont(12, QFont::Medium);
        const QFont detail = systemFont(10);
        const int titleHeight = QFontMetrics(title).height();
        // Measures the detail as it wraps in that width. The result can be taller than the box
        // given, hence the cap at two lines in the next step.
        const QRect detailBox = QFontMetrics(detail).boundingRect(QRect(0, 0, int(right - x), 2 * QFontMetrics(detail).height()),
                                                                 Qt::TextWordWrap, m_option.detail);
        const int detailHeight = m_option.detail.isEmpty() ? 0 : std::min(detailBox.height(), 2 * QFontMetrics(detail).height());
        // Centres title and detail as one block: with a title of 15 and a detail of 24, the top is
        // (52 - 15 - 3 - 24) / 2 = 5. Without a detail the title alone is centred and the gap of 3
        // goes too.
        const qreal top = (height() - titleHeight - (detailHeight ? 3 + detailHeight : 0)) / 2.0;
        painter.setFont(title);
        painter.setPen(primary(this));
        const QString label = painter.fontMetrics().elidedText(m_option.label, Qt::ElideRight, int(right - x));
        painter.drawText(QRectF(x, top, right - x, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        if (m_badge) {
            // Measured from the label as elided, and while the painter still has the title font;
            // after the font change below the badge would land in the wrong place.
            const qreal badgeX = x + painter.fontMetrics().horizontalAdvance(label) + 7;
            painter.setFont(monospaced(9));
            painter.setPen(secondary(this));
            painter.drawText(QRectF(badgeX, top, right - badgeX, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, *m_badge);
        }
        if (detailHeight) {
            painter.setFont(detail);
            painter.setPen(secondary(this));
            painter.drawText(QRectF(x, top + titleHeight + 3, right - x, detailHeight),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_option.detail);
        }
        if (m_selected)
            drawSymbol(painter, QRectF(width() - 10 - 15, 0, 15, height()), QStringLiteral("checkmark"), 15,
                       Brand::accent, this);
    }

private:
    HarnessMainModelPicker* m_picker;
    HarnessOptionPicker::Option m_option;
    bool m_selected;
    std::optional<QString> m_badge;
};

// Lays out the fixed parts from top to bottom and leaves tabs and rows to rebuild, which must come
// after them because it fills or hides the note, the list and the effort row.
HarnessMainModelPicker::HarnessMainModelPicker(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_provider(m_in.provider)
{
    setFixedWidth(340);
    setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 8);
    header->addWidget(new ComposerText(QStringLiteral("Choose a model"), systemFont(13, QFont::DemiBold), primary, this));
    header->addStretch(1);
    QFont tagFont = systemFont(9, QFont::DemiBold);
    tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    // A design agent keeps its own tag even when its engine is locked; the lock alone marks a
    // browser agent.
    const QString tag = m_in.isDesignAgent ? QStringLiteral("DESIGN AGENT")
                      : m_in.providerLocked ? QStringLiteral("BROWSER AGENT")
                                            : QStringLiteral("MAIN CHAT");
    header->addWidget(new ComposerText(tag, tagFont, tertiary, this));
    column->addLayout(header);

    auto* searchBox = new QWidget(this);
    // The box is a plain widget, and its rounded background is painted by this picker's
    // eventFilter.
    searchBox->installEventFilter(this);
    m_searchBox = searchBox;
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(8, 4, 6, 4);
    search->setSpacing(6);
    search->addWidget(new ComposerSymbol(QStringLiteral("magnifyingglass"), 11, secondary, searchBox));
    m_searchField = new QLineEdit(searchBox);
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("Search models"));
    m_searchField->setAccessibleName(QStringLiteral("Search models"));
    m_searchField->setClearButtonEnabled(true);
    QPalette clear = m_searchField->palette();
    // A transparent base lets the background painted on the box show through the field.
    clear.setColor(QPalette::Base, Qt::transparent);
    m_searchField->setPalette(clear);
    search->addWidget(m_searchField);
    // Clearing the field and setSearch come through here too, so the stored search and the rows
    // follow the field however it changes.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        rebuildList();
    });
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->addWidget(searchBox);
    column->addLayout(searchRow);

    m_tabs = new QWidget(this);
    auto* tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(12, 0, 12, 8);
    tabs->setSpacing(4);
    column->addWidget(m_tabs);
    // With a locked engine there is nothing to switch to, and the hidden row gives up its space.
    m_tabs->setVisible(!m_in.providerLocked);

    m_noteRow = new QWidget(this);
    auto* note = new QHBoxLayout(m_noteRow);
    note->setContentsMargins(14, 0, 14, 8);
    note->setSpacing(6);
    const QColor orange(255, 149, 0);
    note->addWidget(new ComposerSymbol(QStringLiteral("exclamationmark.triangle"), 10,
                                       [orange](const QWidget*) { return orange; }, m_noteRow),
                    0, Qt::AlignTop);
    m_note = new ComposerText(QString(), systemFont(10), [orange](const QWidget*) { return orange; }, m_noteRow);
    m_note->setWrapping(true);
    m_note->setObjectName(QStringLiteral("model-list-unavailable"));
    note->addWidget(m_note, 1);
    column->addWidget(m_noteRow);
    // Room for two lines of the note on every tab, shown or not, so that the picker keeps its height.
    QSizePolicy notePlace = m_noteRow->sizePolicy();
    notePlace.setRetainSizeWhenHidden(true);
    m_noteRow->setSizePolicy(notePlace);
    const QString twoLines = QStringLiteral("—\n—");
    // Two lines of text plus the row's own margins: if the two lines measure 26, the minimum is 26
    // + 0 + 8 = 34. The dashes only stand in for text while measuring.
    m_noteRow->setMinimumHeight(
        QFontMetrics(m_note->font()).boundingRect(QRect(0, 0, 320, 1000), Qt::TextWordWrap, twoLines).height()
        + note->contentsMargins().top() + note->contentsMargins().bottom());

    auto* list = new QWidget;
    m_scroll = bareScrollArea(list, this);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(8, 0, 8, 8);
    m_rows->setSpacing(4);
    column->addWidget(m_scroll);
    // Room left by a part that went (the note of another tab) stays under the list.
    column->addStretch(1);

    m_effortRow = new QWidget(this);
    auto* effortColumn = new QVBoxLayout(m_effortRow);
    effortColumn->setContentsMargins(0, 0, 0, 0);
    effortColumn->setSpacing(0);
    effortColumn->addWidget(modelPickerDivider(m_effortRow, 0.05));
    auto* effort = new QHBoxLayout;
    effort->setContentsMargins(14, 11, 14, 11);
    effort->addWidget(new ComposerText(QStringLiteral("Effort"), systemFont(12, QFont::Medium), primary, m_effortRow));
    effort->addStretch(1);
    m_effortButton = new QToolButton(m_effortRow);
    m_effortButton->setAutoRaise(true);
    m_effortButton->setPopupMode(QToolButton::InstantPopup);
    m_effortButton->setAccessibleName(QStringLiteral("Reasoning effort"));
    m_effortButton->setFont(monospaced(10));
    // Set once from the selection the picker was opened with; an empty effort reads AUTO.
    m_effortButton->setText(m_in.selected.effort.isEmpty() ? QStringLiteral("AUTO") : m_in.selected.effort.toUpper());
    m_effortMenu = new QMenu(QStringLiteral("Effort"), m_effortButton);
    auto* group = new QActionGroup(m_effortMenu);
    // The helper runs only during construction and may capture by reference. The triggered handler
    // outlives it and therefore copies the value.
    const auto addEffort = [&](const QString& title, const QString& value) {
        QAction* action = m_effortMenu->addAction(title);
        action->setCheckable(true);
        action->setChecked(value == m_in.selected.effort);
        action->setData(value);
        // The group makes the checkable entries exclusive, so one check mark at most is shown.
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { chooseEffort(value); });
    };
    // The empty string is the value for leaving the effort to the model, the same convention the
    // button's AUTO and the row badge read.
    addEffort(QStringLiteral("Model default"), QString());
    // Only the title is recased, "high" to "High"; the role receives the level exactly as listed.
    // The levels are those of the model selected when the menu is built.
    for (const QString& level : efforts())
        addEffort(level.left(1).toUpper() + level.mid(1).toLower(), level);
    m_effortButton->setMenu(m_effortMenu);
    effort->addWidget(m_effortButton);
    effortColumn->addLayout(effort);
    column->addWidget(m_effortRow);
    QSizePolicy keepsPlace = m_effortRow->sizePolicy();
    // The row is hidden on the tabs of other engines but keeps its space, so switching tabs does
    // not move what lies below it.
    keepsPlace.setRetainSizeWhenHidden(true);
    m_effortRow->setSizePolicy(keepsPlace);

    column->addWidget(modelPickerDivider(this));
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(14, 8, 14, 10);
    foot->setSpacing(6);
    // Two questions pick the text: whether this is a design agent and whether the engine is
    // locked. Only the unlocked variants mention that switching starts a new conversation by way
    // of this picker.
    QString footnote;
    if (!m_in.isDesignAgent)
        footnote = m_in.providerLocked
                     ? QStringLiteral("Choose an engine and account above the chat. Changing either starts a new conversation.")
                     : QStringLiteral("Switching providers opens a new chat. Your current conversation stays saved.");
    else
        footnote = m_in.providerLocked
                     ? QStringLiteral("The account follows the Work project. Switch profiles from the project header.")
                     : QStringLiteral("Switching engine starts a new Design conversation. The account follows the Work project.");
    foot->addWidget(new ComposerSymbol(QStringLiteral("bubble.left.and.bubble.right"), 10, secondary, this), 0,
                    Qt::AlignTop);
    auto* footText = new ComposerText(footnote, systemFont(10), secondary, this);
    footText->setWrapping(true);
    foot->addWidget(footText, 1);
    column->addLayout(foot);

    rebuild();
    // agy's own list replaces the built-in one the moment its listing ends, with the note it brings.
    connect(&GeminiModels::Listings::shared(), &GeminiModels::Listings::ended, this, [this] {
        // The other tabs show nothing that depends on this listing, so their rows are left alone.
        if (m_provider != HarnessProvider::gemini)
            return;
        // Rebuilding replaces all rows, so the scroll position is put back afterwards; the scroll
        // bar clamps it if the new list is shorter.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        rebuildList();
        m_scroll->verticalScrollBar()->setValue(scrolled);
    });
}

void HarnessMainModelPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing goes to the search at once.
    m_searchField->setFocus(Qt::PopupFocusReason);
}

// Paints the search box's background before the box handles its own paint event. The event is then
// passed on, not swallowed, and the symbol and field are drawn on top as child widgets.
bool HarnessMainModelPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchBox && event->type() == QEvent::Paint) {
        QPainter painter(m_searchBox);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(primary(this), 0.08), 1));
        painter.setBrush(withOpacity(primary(this), 0.04));
        painter.drawRoundedRect(QRectF(m_searchBox->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    return QWidget::eventFilter(watched, event);
}

// Asks the engine's roster for this project. The answer decides both which tabs exist and whether
// the engine in view lists any models.
bool HarnessMainModelPicker::isAllowed(HarnessProvider provider) const
{
    switch (provider) {
    case HarnessProvider::claude: return ClaudeRoster::enabled(m_in.projectID);
    case HarnessProvider::codex: return CodexRoster::enabled(m_in.projectID);
    case HarnessProvider::gemini: return GeminiRoster::enabled(m_in.projectID);
    }
    return false;
}

// The models of the engine in view, before the search. Codex and Gemini start with a default row
// whose id is empty, so a role that names no model matches that row as the selected one.
std::vector<HarnessOptionPicker::Option> HarnessMainModelPicker::options() const
{
    std::vector<HarnessOptionPicker::Option> out;
    switch (m_provider) {
    case HarnessProvider::claude:
        for (const HarnessModel model : allCases<HarnessModel>())
            out.push_back({toString(model), label(model), detailText(model), symbol(model), {}});
        break;
    case HarnessProvider::codex:
        out.push_back({QString(), QStringLiteral("Codex default"), QStringLiteral("Use your configured model"), {}, {}});
        // The catalogue is read for the account's own home, so two accounts may show different
        // models.
        for (const CodexModels::Model& model : CodexModels::catalog(m_in.codexHome).models)
            out.push_back({model.slug, model.name, model.detail, {}, {}});
        break;
    case HarnessProvider::gemini: {
        out.push_back({QString(), QStringLiteral("Gemini default"), QStringLiteral("Use agy's configured model"), {}, {}});
        const Environment environment = GeminiProfiles::shared().environment(m_in.geminiProfileID);
        const auto home = environment.constFind(QStringLiteral("HOME"));
        // The profile's HOME is passed on when its environment has one; otherwise the catalogue is
        // asked without a home.
        const auto catalog = GeminiModels::catalog(home == environment.cend() ? std::nullopt : std::optional(*home),
                                                   environment);
        for (const GeminiModels::Model& model : catalog.models)
            out.push_back({model.slug, model.name, model.detail, {}, {}});
        break;
    }
    }
    return out;
}

// Keeps the order of options. An engine the project does not allow yields an empty list whatever
// the search says, which then shows as "No matching models".
std::vector<HarnessOptionPicker::Option> HarnessMainModelPicker::filteredOptions() const
{
    if (!isAllowed(m_provider))
        return {};
    // Trimmed, so a search of blanks alone shows all models.
    const QString query = m_search.trimmed();
    std::vector<HarnessOptionPicker::Option> out;
    // The list is a temporary of this loop, so its entries can be moved out. Label, id and detail
    // are joined by spaces and searched as one text without regard to case.
    for (HarnessOptionPicker::Option& option : options())
        if (query.isEmpty()
            || (option.label + QLatin1Char(' ') + option.id + QLatin1Char(' ') + option.detail)
                   .contains(query, Qt::CaseInsensitive))
            out.push_back(std::move(option));
    return out;
}

// The warning for a model list that is not confirmed for the account, or nothing. Claude has none,
// because its rows come from a fixed enumeration.
std::optional<QString> HarnessMainModelPicker::unavailableNote() const
{
    switch (m_provider) {
    case HarnessProvider::claude:
        return std::nullopt;
    case HarnessProvider::codex:
        if (CodexModels::catalog(m_in.codexHome).verified)
            return std::nullopt;
        return QStringLiteral("Model list unavailable for this account — showing unverified models.");
    case HarnessProvider::gemini: {
        const Environment environment = GeminiProfiles::shared().environment(m_in.geminiProfileID);
        const auto home = environment.constFind(QStringLiteral("HOME"));
        // Asked with the same home and environment as in options, so the note describes the very
        // catalogue whose rows are shown.
        const auto discovery = GeminiModels::catalog(home == environment.cend() ? std::nullopt : std::optional(*home),
                                                     environment)
                                   .discovery;
        switch (discovery.state) {
        case GeminiModels::Discovery::State::discovering:
            return QStringLiteral("Asking agy which models this account has — showing unverified models.");
        case GeminiModels::Discovery::State::listed:
            return std::nullopt;
        case GeminiModels::Discovery::State::unavailable:
            return QStringLiteral("Model discovery unavailable (") + discovery.message
                 + QStringLiteral(") — showing unverified models.");
        }
    }
    }
    return std::nullopt;
}

// Follows the selected role, not the tab in view. Codex levels depend on the model and account;
// other engines share three fixed ones.
QStringList HarnessMainModelPicker::efforts() const
{
    if (m_in.selected.provider == HarnessProvider::codex)
        return CodexModels::efforts(m_in.selected.model, m_in.codexHome);
    return {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")};
}

void HarnessMainModelPicker::rebuild()
{
    // Tabs: one per engine the project allows.
    auto* tabs = static_cast<QHBoxLayout*>(m_tabs->layout());
    // Taking an item hands it over to the caller, and a layout item does not own its widget, so
    // both are deleted.
    while (QLayoutItem* item = tabs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const HarnessProvider engine : allCases<HarnessProvider>()) {
        if (!isAllowed(engine))
            continue;
        // Marks the engine in view, which need not be the engine of the selected role.
        auto* tab = new ModelPickerTab(engine, engine == m_provider, m_tabs);
        connect(tab, &QAbstractButton::clicked, this, [this, engine] { chooseTab(engine); });
        tabs->addWidget(tab, 1);
    }
    rebuildList();
}

// Refreshes the note, replaces the rows and then settles sizes. It runs for each change of the
// search, for a tab switch and when a Gemini listing ends, so row pointers from before the call
// are no longer valid.
void HarnessMainModelPicker::rebuildList()
{
    const auto note = unavailableNote();
    m_note->setText(note.value_or(QString()));
    m_noteRow->setVisible(note.has_value());

    // Deleting a row also takes its item out of the layout. The loop after it clears what is left,
    // the stretch and perhaps the "No matching models" text.
    for (auto& [id, widget] : m_rowWidgets)
        delete widget;
    m_rowWidgets.clear();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto rows = filteredOptions();
    for (const HarnessOptionPicker::Option& option : rows) {
        // Engine and model must both match; otherwise the empty id of a default row would look
        // selected on another engine's tab.
        const bool selected = m_in.selected.provider == m_provider && m_in.selected.model == option.id;
        auto* row = new HarnessModelRow(this, option, selected, selected ? effortBadge(m_in.selected) : std::nullopt);
        // The id is copied into the handler, because the list of options ends with this function
        // while the row lives on.
        connect(row, &QAbstractButton::clicked, this, [this, id = option.id] { chooseRow(id); });
        m_rows->addWidget(row);
        // Shown before the list is measured: a layout counts a hidden row as nothing.
        row->show();
        m_rowWidgets.emplace_back(option.id, row);
    }
    if (rows.empty()) {
        auto* none = new ComposerText(QStringLiteral("No matching models"), systemFont(12), secondary, this);
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(48);
        m_rows->addWidget(none);
        none->show();
    }
    // Takes up the spare height, so a few rows stay at the top and are not spread out.
    m_rows->addStretch(1);
    // Room for 300 points of rows whatever the tab or the search shows, the rest scrolling: the picker
    // keeps one height, so the tabs at its top stay under the pointer.
    m_scroll->setFixedHeight(300);
    // The rows' room at once, so the list scrolls to their end right after a tab switch.
    QWidget* shownRows = m_scroll->widget();
    // At least as tall as the viewport, taller when the rows need it: ten rows take 10 × 52 + 9 ×
    // 4 = 556 and scroll within the 300, two rows do not.
    shownRows->resize(
        m_scroll->viewport()->width(), std::max(m_scroll->viewport()->height(), shownRows->sizeHint().height()));
    // Effort belongs to the selected role, so it is offered only while that role's engine is in
    // view.
    m_effortRow->setVisible(m_provider == m_in.selected.provider);
    // The minimum only ever grows, so a shorter tab or search result cannot shrink the picker.
    setMinimumHeight(std::max(minimumHeight(), sizeHint().height()));
    adjustSize();
}

// Finds a row by model id among those now listed; null if the search or the tab leaves it out. The
// pointer holds until the next rebuildList.
QWidget* HarnessMainModelPicker::row(const QString& id) const
{
    for (const auto& [rowID, widget] : m_rowWidgets)
        if (rowID == id)
            return widget;
    return nullptr;
}

// No value means no row is hovered. An empty string could not say that, as it is the id of a
// default row. All rows are repainted, so the one losing the mark is redrawn too.
void HarnessMainModelPicker::setHovered(const std::optional<QString>& id)
{
    m_hovered = id;
    for (const auto& entry : m_rowWidgets)
        entry.second->update();
}

// Gemini keeps the effort when moving between its models; the other engines keep it only for the
// model already selected. With "high" selected, another Codex model starts with an empty effort,
// another Gemini model with "high", and a change of engine always with an empty one.
void HarnessMainModelPicker::chooseRow(const QString& id)
{
    const bool selected = m_in.selected.provider == m_provider && m_in.selected.model == id;
    QString effort;
    if (m_provider == HarnessProvider::gemini)
        effort = m_in.selected.provider == HarnessProvider::gemini || selected ? m_in.selected.effort : QString();
    else
        effort = selected ? m_in.selected.effort : QString();
    m_in.select(ThreadRole {m_provider, id, effort});
}

// Changes only the view; nothing is selected until a row is clicked. The search text stays and
// filters the new tab as well.
void HarnessMainModelPicker::chooseTab(HarnessProvider provider)
{
    m_provider = provider;
    // The hovered id belongs to a row about to be replaced, and both default rows share the empty
    // id, so a leftover could mark the wrong one.
    m_hovered.reset();
    rebuild();
}

// Sends the selected engine and model again with the new effort; an empty effort means the model's
// default.
void HarnessMainModelPicker::chooseEffort(const QString& effort)
{
    m_in.select(ThreadRole {m_in.selected.provider, m_in.selected.model, effort});
}

void HarnessMainModelPicker::setSearch(const QString& text)
{
    // Goes through the field so that its textChanged handler updates the stored search and the
    // rows; setting the same text again emits nothing and rebuilds nothing.
    m_searchField->setText(text);
}

} // namespace mirovanti
