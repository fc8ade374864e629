/*
 * Builds the trajectory tab: a control bar, a timeline, and a log beside a resizable inspector, or
 * an empty state when there is no session to show. The store is the one source of truth. Controls
 * and clicks write the filters, search and selection to it, and its signals lead back to the
 * refresh methods, which copy its state into the widgets. The scale, the inspector's width and its
 * visibility belong to the view instead and are kept in Defaults. Without a store only the empty
 * state is built, so code that can run then must check for the missing widgets.
 */
#include "app/Views/Trajectory/TrajectoryTabView.h"

#include "core/Foundation/Defaults.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Views/Trajectory/SourceTag.h"
#include "app/Views/Trajectory/TrajectoryButtons.h"
#include "app/Views/Trajectory/TrajectoryInspector.h"
#include "app/Views/Trajectory/TrajectoryLog.h"
#include "app/Widgets/FlowRow.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Widgets/SearchWell.h"
#include "app/Widgets/SegmentedControl.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <cmath>

namespace mirovanti {

namespace {

using Source = TrajectoryEvent::Source;

// These names are what the settings are stored under; renaming one makes the saved value fall back
// to its default.
const QString trajectoryScaleKey = QStringLiteral("trajectoryScale");
const QString trajectoryInspectorWidthKey = QStringLiteral("trajectoryInspectorWidth");
const QString trajectoryShowsInspectorKey = QStringLiteral("trajectoryShowsInspector");

// The sources offered as toggles; bookkeeping rows have their own switch.
const std::vector<Source> filterableSources = { Source::system,    Source::user, Source::context, Source::assistant,
                                         Source::thinking, Source::tool, Source::result };

// The object name is how recolor finds the line, and the filled background is what makes its
// Window colour visible.
QFrame* tabHairline(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("trajectoryHairline"));
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// Gets its colour from recolor, which looks the label up by object name. A label added after the
// last recolor keeps the normal text colour until the next one.
QLabel* tabSecondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setObjectName(QStringLiteral("trajectorySecondary"));
    return label;
}

} // namespace

// Counts up to 999 are written out; 12345 gives "12.3k" and 1500000 gives "1.5M".
QString TrajectoryTabView::compactCount(qint64 n)
{
    if (n <= 999)
        return QString::number(n);
    if (n > 999999)
        return QString::asprintf("%.1fM", double(n) / 1000000.0);
    return QString::asprintf("%.1fk", double(n) / 1000.0);
}

// Writes a title, then one bullet per event in the form - **source** `tool` — preview, leaving out
// the tool part when there is no tool name. The title falls back from the session's title to the
// first 8 characters of its id, and to "Session" when there is no session.
QString TrajectoryTabView::markdown(const std::optional<ClaudeSessionLog>& session,
                                    const std::vector<TrajectoryEvent>& events)
{
    const QString title = !session                                 ? QStringLiteral("Session")
        : session->title && !session->title->isEmpty() ? *session->title
                                                        : session->id.left(8);
    QStringList lines { QStringLiteral("# ") + title, QString() };
    int previous = -1;
    for (const TrajectoryEvent& event : events) {
        // Starting at -1 gives the first event a heading whether its turn is 0 (Setup) or higher.
        // Headings follow changes of turn, so the events should come in order.
        if (event.turn != previous) {
            lines << QString()
                  << (event.turn >= 1 ? QStringLiteral("## Turn %1").arg(event.turn) : QStringLiteral("## Setup"));
            previous = event.turn;
        }
        QString line = QStringLiteral("- **") + sourceLabel(event.source) + QStringLiteral("**");
        if (!event.toolName.isEmpty())
            line += QStringLiteral(" `") + event.toolName + QLatin1Char('`');
        lines << line + QStringLiteral(" — ") + event.preview;
    }
    return lines.join(QLatin1Char('\n'));
}

// A missing value and one that names no known scale both give calls.
TrajectoryScale TrajectoryTabView::storedScale()
{
    const std::optional<QString> stored = Defaults::standard().storedString(trajectoryScaleKey);
    return stored ? enumFromString<TrajectoryScale>(*stored).value_or(TrajectoryScale::calls) : TrajectoryScale::calls;
}

double TrajectoryTabView::storedInspectorWidth()
{
    const double stored = Defaults::standard().storedDouble(trajectoryInspectorWidthKey).value_or(inspectorDefault);
    // std::clamp hands NaN straight back, so the finite check has to come first; an infinite value
    // also gives the default rather than a limit.
    return std::isfinite(stored) ? std::clamp(stored, inspectorMinimum, inspectorMaximum) : inspectorDefault;
}

bool TrajectoryTabView::storedShowsInspector()
{
    return Defaults::standard().storedBool(trajectoryShowsInspectorKey).value_or(true);
}

// Builds the widgets first, connects the store next and then fills everything once by hand, since
// the signals only tell of later changes.
TrajectoryTabView::TrajectoryTabView(TrajectoryStore* store, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_tint(tint)
    , m_inspectorWidth(storedInspectorWidth())
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    empty->addStretch();
    auto* symbol = new SymbolView(QStringLiteral("waveform.path.ecg"), 28, m_empty);
    symbol->setObjectName(QStringLiteral("trajectoryFaded"));
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Nothing recorded yet"), m_empty);
    title->setFont(systemFont(13, QFont::DemiBold));
    empty->addWidget(title, 0, Qt::AlignHCenter);
    empty->addWidget(tabSecondaryLabel(QStringLiteral("Send a turn — the trajectory follows the session as it is written."),
                                    systemFont(11), m_empty),
                     0, Qt::AlignHCenter);
    empty->addStretch();
    outer->addWidget(m_empty);

    if (m_store) {
        m_body = new QWidget(this);
        auto* body = new QVBoxLayout(m_body);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(0);
        body->addWidget(buildControlBar());
        body->addWidget(tabHairline(m_body));
        // The click only tells the store; the block is marked when selectedEventChanged leads to
        // refreshSelection. The log below works the same way, which keeps the two in step.
        m_timeline = new TrajectoryTimeline(
            [store = m_store](const QString& id) {
                if (store)
                    store->setSelectedEventID(id);
            },
            m_body);
        m_timeline->setScale(storedScale());
        body->addWidget(m_timeline);
        body->addWidget(tabHairline(m_body));

        auto* split = new QHBoxLayout;
        split->setContentsMargins(0, 0, 0, 0);
        split->setSpacing(0);
        m_log = new TrajectoryLogView(
            tint,
            [store = m_store](const QString& id) {
                if (store)
                    store->setSelectedEventID(id);
            },
            m_body);
        split->addWidget(m_log, 1);
        m_handle = new ResizeHandle([this](double dx) { dragInspector(dx); }, true, m_body);
        m_handle->setFixedWidth(ResizeHandle::stripWidth);
        split->addWidget(m_handle);
        m_inspector = new TrajectoryInspector(*m_store, tint, m_body);
        // The fixed width leaves the rest of the row to the log, which has the only stretch.
        m_inspector->setFixedWidth(int(std::lround(m_inspectorWidth)));
        split->addWidget(m_inspector);
        body->addLayout(split, 1);
        outer->addWidget(m_body, 1);
        // Needs the switch from buildControlBar as well as the handle and the inspector, so it
        // can't come before they are all built.
        setInspectorShown(storedShowsInspector());

        connect(m_store, &TrajectoryStore::selectedSessionChanged, this, &TrajectoryTabView::refreshSession);
        connect(m_store, &TrajectoryStore::eventsChanged, this, [this] {
            refreshEvents();
            refreshStats();
        });
        // A filter changes which rows are visible, so the events are read again, but the totals
        // are not.
        connect(m_store, &TrajectoryStore::filtersChanged, this, [this] {
            refreshFilters();
            refreshEvents();
        });
        connect(m_store, &TrajectoryStore::selectedEventChanged, this, &TrajectoryTabView::refreshSelection);
        refreshFilters();
        refreshEvents();
        refreshStats();
        // The first selection is marked without scrolling; later ones go through refreshSelection,
        // which centres the row.
        m_log->setSelectedID(m_store->selectedEventID(), false);
        m_timeline->setSelectedID(m_store->selectedEventID());
    }
    // Runs without a store too, and then shows the empty state.
    refreshSession();
    // Comes last because it finds its targets among the children that exist by now.
    recolor();
}

QWidget* TrajectoryTabView::buildControlBar()
{
    // The controls on the left, the totals, search and switches on the right;
    // the right part takes a second line when one is too narrow for both, and
    // each part wraps its groups when even that line is too narrow for it.
    auto* bar = new QWidget(m_body);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(10, 6, 10, 6);
    lines->setSpacing(6);
    m_barTop = new QHBoxLayout;
    m_barTop->setSpacing(6);
    m_barBottom = new QHBoxLayout;
    m_barBottom->setSpacing(6);
    // The stretch pushes the right part to the right edge when it moves down to this line.
    m_barBottom->addStretch(1);
    lines->addLayout(m_barTop);
    lines->addLayout(m_barBottom);
    m_barLeading = new QWidget(bar);
    auto* leading = new FlowRow(6, m_barLeading);

    // The segments must stand in the order of TrajectoryScale's values, because the index is cast
    // to the enum and back.
    m_scale = new SegmentedControl({ QStringLiteral("Duration"), QStringLiteral("Turns"), QStringLiteral("Calls") }, bar);
    m_scale->setToolTip(QStringLiteral("How the timeline spaces its blocks"));
    m_scale->setAccessibleName(QStringLiteral("Scale"));
    m_scale->setCurrentIndex(int(storedScale()));
    // The scale is saved by name rather than by index, which is the form storedScale reads.
    connect(m_scale, &SegmentedControl::activated, this, [this](int index) {
        const auto scale = TrajectoryScale(index);
        Defaults::standard().setValue(trajectoryScaleKey, toString(scale));
        m_timeline->setScale(scale);
    });
    leading->addWidget(m_scale);

    auto* filters = new QWidget(m_barLeading);
    // As tall as the scale control, so the two groups look level when they share a line.
    filters->setMinimumHeight(m_scale->sizeHint().height());
    auto* row = new QHBoxLayout(filters);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* divider = new QFrame(filters);
    divider->setObjectName(QStringLiteral("trajectoryHairline"));
    divider->setAutoFillBackground(true);
    divider->setFixedSize(1, 14);
    row->addSpacing(2);
    row->addWidget(divider);
    row->addSpacing(2);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(3);
    for (const Source source : filterableSources) {
        auto* toggle = new SourceToggle(source, filters);
        // Works on a copy of the hidden set and hands it back whole. erase returns 0 when the
        // source was not hidden, and then it is added; otherwise the erase has already made it
        // visible again.
        connect(toggle, &QAbstractButton::clicked, this, [this, source] {
            std::set<Source> hidden = m_store->hiddenSources();
            if (!hidden.erase(source))
                hidden.insert(source);
            m_store->setHiddenSources(std::move(hidden));
        });
        m_toggles.push_back(toggle);
        toggles->addWidget(toggle);
    }
    row->addLayout(toggles);

    m_chatter = new TrajectoryIconButton(QStringLiteral("ellipsis.curlybraces"), std::nullopt, filters);
    connect(m_chatter, &QAbstractButton::clicked, this, [this] { m_store->setShowsChatter(!m_store->showsChatter()); });
    row->addWidget(m_chatter);
    leading->addWidget(filters);
    m_barTop->addWidget(m_barLeading, 1);

    m_barTrailing = new QWidget(bar);
    auto* trailing = new FlowRow(6, m_barTrailing);
    QWidget* stats = buildStats();
    trailing->addWidget(stats);

    auto* find = new QWidget(m_barTrailing);
    row = new QHBoxLayout(find);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(buildSearch());

    m_export = new TrajectoryIconButton(QStringLiteral("square.and.arrow.up"), std::nullopt, find);
    m_export->setCheckable(false);
    m_export->setToolTip(QStringLiteral("Export this trajectory"));
    m_exportMenu = new QMenu(m_export);
    // The session and the rows are read when the action runs, so the copy matches the filters and
    // search of that moment.
    m_exportMenu->addAction(QStringLiteral("Copy Visible Rows as Markdown"), this, [this] {
        QGuiApplication::clipboard()->setText(markdown(m_store->selectedSession(), m_store->visibleEvents()));
    });
    // Does nothing when no session is selected.
    m_exportMenu->addAction(QStringLiteral("Show Transcript in File Manager"), this, [this] {
        if (const std::optional<ClaudeSessionLog> session = m_store->selectedSession())
            AppActions::revealInFileManager(session->url);
    });
    // Opens the menu 2 pixels below the button's lower left corner; popup returns at once and does
    // not wait for a choice.
    connect(m_export, &QAbstractButton::clicked, this,
            [this] { m_exportMenu->popup(m_export->mapToGlobal(QPoint(0, m_export->height() + 2))); });
    row->addWidget(m_export);

    m_inspectorSwitch = new TrajectoryIconButton(QStringLiteral("sidebar.right"), std::nullopt, find);
    // Flips the stored setting rather than reading the button, and setInspectorShown then sets the
    // button to match.
    connect(m_inspectorSwitch, &QAbstractButton::clicked, this, [this] {
        const bool shown = !storedShowsInspector();
        Defaults::standard().setValue(trajectoryShowsInspectorKey, shown);
        setInspectorShown(shown);
    });
    row->addWidget(m_inspectorSwitch);
    // The totals stand level with the search field beside them.
    stats->setMinimumHeight(find->sizeHint().height());
    trailing->addWidget(find);
    m_barTop->addWidget(m_barTrailing);
    // Installed only now, since eventFilter uses both the leading and the trailing part without
    // checking them for null.
    bar->installEventFilter(this);
    return bar;
}

bool TrajectoryTabView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_barLeading->parentWidget()) {
        // 12 is the gap wanted between the parts and 20 covers the bar's side margins of 10 each.
        // Hints of 420 and 380 need 420 + 12 + 380 + 20 = 832, so a bar 800 wide uses the second
        // line and one 832 wide still fits both on the first.
        const int needed = m_barLeading->sizeHint().width() + 12 + m_barTrailing->sizeHint().width() + 20;
        QHBoxLayout* line = needed > static_cast<QWidget*>(watched)->width() ? m_barBottom : m_barTop;
        // Adding the widget to one line takes it out of the other. The check leaves it alone when
        // it is already in the right line, so an ordinary resize does not set off another layout.
        if (line->indexOf(m_barTrailing) < 0)
            line->addWidget(m_barTrailing);
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* TrajectoryTabView::buildStats()
{
    auto* stats = new QWidget(m_body);
    auto* row = new QHBoxLayout(stats);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Makes one symbol and value pair. The label comes back through the reference so refreshStats
    // can fill it, and the pair is returned so that symbol and value can be hidden together.
    const auto stat = [&](const QString& symbol, const QString& help, QLabel*& value) {
        auto* pair = new QWidget(stats);
        auto* layout = new QHBoxLayout(pair);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(3);
        layout->addWidget(new SymbolView(symbol, 11, pair));
        value = tabSecondaryLabel(QString(), monospacedFont(10.5), pair);
        layout->addWidget(value);
        pair->setToolTip(help);
        row->addWidget(pair);
        return pair;
    };
    m_clockStat = stat(QStringLiteral("clock"), QStringLiteral("Wall clock"), m_clockValue);
    // The pair is not kept because this total is never hidden; statTexts reaches it through the
    // label's parent.
    stat(QStringLiteral("wrench.and.screwdriver"), QStringLiteral("Tool calls"), m_toolsValue);
    m_tokensStat = stat(QStringLiteral("circle.dashed"), QStringLiteral("Output tokens"), m_tokensValue);
    return stats;
}

QWidget* TrajectoryTabView::buildSearch()
{
    auto* well = new SearchWell(m_body);
    auto* row = new QHBoxLayout(well);
    row->setContentsMargins(7, 3, 5, 3);
    row->setSpacing(4);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 11, well));
    m_search = new QLineEdit(well);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFrame(false);
    m_search->setFixedWidth(130);
    m_search->setFont(systemFont(11));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the search well show through the field.
    QPalette clear = m_search->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clear);
    // textEdited fires for the user's typing but not for setText, so refreshFilters can write to
    // the field without sending the text back to the store.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_store->setSearch(text); });
    row->addWidget(m_search);
    m_clearSearch = new TrajectoryIconButton(QStringLiteral("xmark.circle.fill"), std::nullopt, well);
    m_clearSearch->setCheckable(false);
    m_clearSearch->setFixedSize(16, 16);
    // Clears the store's search only; the field is emptied by refreshFilters when the filters
    // change.
    connect(m_clearSearch, &QAbstractButton::clicked, this, [this] { m_store->setSearch(QString()); });
    row->addWidget(m_clearSearch);
    return well;
}

// Gives each shown total as its tooltip and value, such as "Tool calls: 12". The list is empty
// without a store, when the totals were never built.
QStringList TrajectoryTabView::statTexts() const
{
    QStringList texts;
    if (!m_clockStat)
        return texts;
    // isHidden tells whether the total itself was hidden, so the result is the same while the
    // whole tab is off screen.
    for (QWidget* stat : { m_clockStat, m_toolsValue->parentWidget(), m_tokensStat })
        if (!stat->isHidden())
            texts << stat->toolTip() + QStringLiteral(": ") + stat->findChild<QLabel*>()->text();
    return texts;
}

// Shows the empty state even though a session is selected. The store keeps its session, so lifting
// this brings the content straight back.
void TrajectoryTabView::setWithheld(bool withheld)
{
    if (withheld == m_withheld)
        return;
    m_withheld = withheld;
    refreshSession();
}

void TrajectoryTabView::refreshSession()
{
    const bool showing = !m_withheld && m_store && m_store->selectedSession().has_value();
    m_empty->setVisible(!showing);
    if (m_body)
        m_body->setVisible(showing);
}

// Feeds the timeline and the log from one reading of the visible events, so both show the same
// set.
void TrajectoryTabView::refreshEvents()
{
    std::vector<TrajectoryEvent> visible = m_store->visibleEvents();
    Diagnostics::note(QStringLiteral("trajectory"),
                      m_store->selectedSessionID().value_or(QString()) + QStringLiteral(" %1 rows").arg(visible.size()));
    m_timeline->setEvents(visible);
    // The vector is moved away here, so the timeline and the note must have had it before.
    m_log->setEvents(std::move(visible));
}

// Copies the store's filter state into the controls. setChecked does not emit clicked, so this
// can't start the toggles' handlers again.
void TrajectoryTabView::refreshFilters()
{
    for (SourceToggle* toggle : m_toggles) {
        const bool shown = !m_store->hiddenSources().contains(toggle->source());
        toggle->setChecked(shown);
        toggle->setToolTip((shown ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + sourceLabel(toggle->source())
                           + QStringLiteral(" rows"));
    }
    m_chatter->setChecked(m_store->showsChatter());
    m_chatter->setToolTip(m_store->showsChatter() ? QStringLiteral("Hide bookkeeping rows")
                                                  : QStringLiteral("Show bookkeeping rows"));
    // setText moves the cursor to the end, which would disturb someone typing in the middle. While
    // they type, the field and the store already agree and it is left alone.
    if (m_search->text() != m_store->search())
        m_search->setText(m_store->search());
    m_clearSearch->setVisible(!m_store->search().isEmpty());
}

// The clock is hidden when no elapsed time is known and the tokens when there are none, while the
// tool calls are shown even at 0.
void TrajectoryTabView::refreshStats()
{
    const std::optional<double> elapsed = m_store->elapsed();
    m_clockStat->setVisible(elapsed.has_value());
    m_clockValue->setText(elapsed ? TrajectoryInspector::format(*elapsed) : QString());
    m_toolsValue->setText(QString::number(m_store->toolCallCount()));
    const qint64 output = m_store->totalUsage().output;
    m_tokensStat->setVisible(output >= 1);
    m_tokensValue->setText(compactCount(output));
}

// The inspector is not told here, as it was given the store itself. The log scrolls for every
// change, including one that began with a click in the log.
void TrajectoryTabView::refreshSelection()
{
    const std::optional<QString>& id = m_store->selectedEventID();
    m_timeline->setSelectedID(id);
    m_log->setSelectedID(id, true);
}

void TrajectoryTabView::dragInspector(double dx)
{
    // The inspector lies to the right of the handle, so a drag to the left, a negative dx, widens
    // it: 300 and -40 give 340 before the limits apply. The width stays a double, so small steps
    // add up: two of -0.4 make 300.8, shown as 301.
    m_inspectorWidth = std::clamp(m_inspectorWidth - dx, inspectorMinimum, inspectorMaximum);
    Defaults::standard().setValue(trajectoryInspectorWidthKey, m_inspectorWidth);
    m_inspector->setFixedWidth(int(std::lround(m_inspectorWidth)));
}

// Only changes the widgets; the switch's handler saves the setting, so the constructor can call
// this without writing anything.
void TrajectoryTabView::setInspectorShown(bool shown)
{
    m_inspectorSwitch->setChecked(shown);
    m_inspectorSwitch->setToolTip(shown ? QStringLiteral("Hide inspector") : QStringLiteral("Show inspector"));
    m_handle->setVisible(shown);
    m_inspector->setVisible(shown);
}

void TrajectoryTabView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor sets the palettes of children and not of this widget, so it does not bring this
    // event back here.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

// Each palette is copied and changed in a single role, which keeps the label's or line's other
// colours.
void TrajectoryTabView::recolor()
{
    const QPalette& pal = palette();
    const QColor secondary = labelColor(LabelLevel::secondary, pal);
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("trajectorySecondary"))) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondary);
        label->setPalette(p);
    }
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("trajectoryHairline"))) {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, pal), 0.1));
        line->setPalette(p);
    }
    if (auto* faded = findChild<SymbolView*>(QStringLiteral("trajectoryFaded")))
        faded->setTint(withOpacity(secondary, 0.5));
}

} // namespace mirovanti
