/*
 * Shows the store's selected event in a pane: a header, four tabs, and either a summary page or
 * one text page shared by the other three tabs. Store signals lead to refresh, which shows what
 * the event itself holds at once and asks the store for the detail, then redraws when it arrives.
 * The open tab's page is filled by showDetail from the kept event and detail, so the hidden page
 * may be stale until its tab is opened. Colours are set by hand in changeEvent, which also serves
 * as a plain recolouring pass when called with null.
 */
#include "app/Views/Trajectory/TrajectoryInspector.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Views/Trajectory/SourceTag.h"
#include "app/Views/Trajectory/TrajectoryButtons.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

// A whole number cut toward zero, held inside the 64-bit range.
qint64 wholeClampedSeconds(double value)
{
    // Converting a double outside the 64-bit range to an integer is undefined, so the value is
    // clamped first. The limit is 2^63 − 1024, since 2^63 − 1 has no exact double. NaN would pass
    // through the clamp; format turns it away before calling.
    constexpr double limit = 9223372036854774784.0; // the largest double below 2^63
    return qint64(std::clamp(std::trunc(value), -limit, limit));
}

// The line has no colour yet: changeEvent finds it by its object name and fills it, so one made
// later needs another recolouring pass.
QFrame* inspectorHairline(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("trajectoryHairline"));
    return line;
}

QString inspectorStamp(const QDateTime& time)
{
    // The explicit pattern keeps the field order the same in every locale, and milliseconds tell
    // apart events within one second.
    return QLocale().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// In the order of the Tab values: the constructor casts the index to a Tab, and m_tabs is indexed
// the same way.
const char* inspectorTabTitles[] = { "Summary", "Payload", "Result", "Raw" };

} // namespace

// Takes seconds and picks the unit by size, cutting rather than rounding except for the one
// decimal below a minute. So 0.2567 gives "256 ms", 12.34 gives "12.3 s", 125.9 gives "2m 5s" and
// 3725 gives "1h 2m". Infinite and NaN input reads as "0 ms", and a negative value falls in the
// millisecond branch.
QString TrajectoryInspector::format(double s)
{
    if (!std::isfinite(s))
        return QStringLiteral("0 ms");
    if (s < 1)
        return QString::number(wholeClampedSeconds(s * 1000)) + QStringLiteral(" ms");
    if (s < 60)
        return QString::asprintf("%.1f s", s);
    const qint64 whole = wholeClampedSeconds(s);
    if (s < 3600)
        return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole / 60 % 60);
}

TrajectoryInspector::TrajectoryInspector(TrajectoryStore& store, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_tint(tint)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The empty pane and the body share the outer layout; refresh shows exactly one of them.
    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setSpacing(6);
    emptyLayout->addStretch();
    auto* emptySymbol = new SymbolView(QStringLiteral("sidebar.right"), 18, m_empty);
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("Select an event"), m_empty);
    emptyText->setObjectName(QStringLiteral("trajectoryMuted"));
    emptyText->setFont(systemFont(11));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    outer->addWidget(m_empty);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 10, 8);
    header->setSpacing(7);
    // The source here is only a starting value; refresh sets the real one before the body is
    // shown.
    m_tag = new SourceTag(TrajectoryEvent::Source::user, m_body);
    m_turn = new QLabel(m_body);
    m_turn->setFont(monospacedFont(10));
    m_turn->setObjectName(QStringLiteral("trajectorySecondary"));
    m_tool = new QLabel(m_body);
    m_tool->setFont(monospacedFont(10, QFont::DemiBold));
    m_tool->setTextFormat(Qt::PlainText);
    header->addWidget(m_tag);
    header->addWidget(m_turn);
    header->addWidget(m_tool);
    header->addStretch();
    body->addLayout(header);
    body->addWidget(inspectorHairline(m_body));

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(8, 5, 8, 5);
    tabs->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* button = new TrajectoryTabButton(QString::fromLatin1(inspectorTabTitles[i]), m_body);
        button->setChecked(i == 0);
        // Connected to clicked, which setChecked doesn't emit, so setTab can check the button
        // without calling itself again.
        connect(button, &QAbstractButton::clicked, this, [this, i] { setTab(Tab(i)); });
        m_tabs.push_back(button);
        tabs->addWidget(button);
    }
    tabs->addStretch();
    body->addLayout(tabs);
    body->addWidget(inspectorHairline(m_body));

    m_pages = new QStackedWidget(m_body);
    m_summaryScroll = new QScrollArea(m_pages);
    m_summaryScroll->setFrameShape(QFrame::NoFrame);
    // The summary follows the viewport's width, which lets its long values wrap instead of running
    // past the edge.
    m_summaryScroll->setWidgetResizable(true);
    m_summaryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summaryScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_summaryScroll->viewport()->setAutoFillBackground(false);
    m_pages->addWidget(m_summaryScroll);

    m_textPage = new QWidget(m_pages);
    auto* textLayout = new QVBoxLayout(m_textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(6);
    m_text = new QPlainTextEdit(m_textPage);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(monospacedFont(10.5));
    m_text->document()->setDocumentMargin(10);
    // Left unfilled so the surface painted by paintEvent shows through.
    m_text->viewport()->setAutoFillBackground(false);
    textLayout->addWidget(m_text, 1);
    m_more = new QLabel(m_textPage);
    m_more->setFont(systemFont(10));
    m_more->setObjectName(QStringLiteral("trajectoryMuted"));
    m_more->setContentsMargins(10, 0, 10, 8);
    textLayout->addWidget(m_more);
    m_emptyText = new QLabel(m_textPage);
    m_emptyText->setFont(systemFont(11));
    m_emptyText->setObjectName(QStringLiteral("trajectoryMuted"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    // Has the same stretch as the text, and fillText shows one or the other, so whichever is
    // visible takes the page.
    textLayout->addWidget(m_emptyText, 1);
    auto* copy = new SymbolButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), 20, 10, m_textPage);
    copy->setToolTip(QStringLiteral("Copy"));
    connect(copy, &QAbstractButton::clicked, this, [this] {
        // Read at the click from the kept detail, not from the text widget, which holds only the
        // first shownCharacters.
        const QString& text = m_tab == Tab::payload ? m_detail.payload
            : m_tab == Tab::result                  ? m_detail.result
                                                    : m_detail.raw;
        QGuiApplication::clipboard()->setText(text);
    });
    m_copy = copy;
    // The copy button floats over the text outside any layout, so the page's resizes are watched
    // to move it along.
    m_textPage->installEventFilter(this);
    m_pages->addWidget(m_textPage);
    body->addWidget(m_pages, 1);
    outer->addWidget(m_body);

    connect(&m_store, &TrajectoryStore::selectedEventChanged, this, &TrajectoryInspector::refresh);
    connect(&m_store, &TrajectoryStore::eventsChanged, this, &TrajectoryInspector::refresh);
    connect(&m_store, &TrajectoryStore::selectedSessionChanged, this, &TrajectoryInspector::refresh);
    // Colours the parts just built. Without a selected event, refresh returns before anything
    // recolours, and the "Select an event" line would keep its default colour.
    changeEvent(nullptr);
    refresh();
}

QAbstractButton* TrajectoryInspector::tabButton(Tab tab) const { return m_tabs[std::size_t(tab)]; }

// Joins what the labels hold now, such as "Turn 3 · Step 2" plus a tool name, so it is current
// only after refresh has set them.
QString TrajectoryInspector::headerText() const
{
    return m_turn->text() + (m_tool->text().isEmpty() ? QString() : QStringLiteral(" ") + m_tool->text());
}

// Works without an event too: the choice is kept and used once one is selected. Checking the
// button unchecks the previous tab through auto-exclusion.
void TrajectoryInspector::setTab(Tab tab)
{
    m_tab = tab;
    m_tabs[std::size_t(tab)]->setChecked(true);
    showDetail();
}

void TrajectoryInspector::refresh()
{
    const std::optional<TrajectoryEvent> event = m_store.selectedEvent();
    m_empty->setVisible(!event);
    m_body->setVisible(event.has_value());
    if (!event) {
        m_event.reset();
        return;
    }
    // A tailed transcript redraws with the same event: keep what is shown.
    if (m_event && *m_event == *event && m_hasDetail)
        return;
    // An event that changed under the same id keeps its old detail on screen until the new one
    // arrives, so the text doesn't blink empty. A different event clears the texts at once, so
    // that the previous event's payload isn't shown under the new header; its own error flag
    // stands in for the status meanwhile.
    const bool sameEvent = m_event && m_event->id == event->id;
    m_event = event;
    if (!sameEvent) {
        m_hasDetail = false;
        m_detail = { {}, {}, {}, event->isError };
    }
    m_tag->setSource(event->source);
    m_turn->setText(event->turn < 1 ? QStringLiteral("Setup")
                                    : QStringLiteral("Turn %1 · Step %2").arg(event->turn).arg(event->step));
    m_tool->setText(event->toolName);
    m_tool->setVisible(!event->toolName.isEmpty());
    Diagnostics::note(QStringLiteral("trajectory inspector"), headerText());
    showDetail();

    // Answers may come late or out of order, so the newest request wins. If A is asked for as 1
    // and B as 2, A's answer finds m_request at 2 and is dropped.
    const quint64 request = ++m_request;
    receivedBy(this, m_store.inspect(*event)).then(this, [this, request](const TrajectoryDetail& detail) {
        if (request != m_request)
            return;
        m_detail = detail;
        m_hasDetail = true;
        showDetail();
        Q_EMIT detailShown();
    });
}

void TrajectoryInspector::showDetail()
{
    if (!m_event)
        return;
    if (m_tab == Tab::summary) {
        fillSummary();
        m_pages->setCurrentWidget(m_summaryScroll);
    } else {
        fillText();
        m_pages->setCurrentWidget(m_textPage);
    }
}

// Needs m_event set, which showDetail checks. Lists the rows in m_rows first, leaving out those
// whose value the event lacks, then builds a new widget from them that replaces the old one.
void TrajectoryInspector::fillSummary()
{
    const TrajectoryEvent& event = *m_event;
    const QPalette& pal = palette();
    const QColor primary = labelColor(LabelLevel::primary, pal);
    m_rows.clear();
    m_rows.push_back({ QStringLiteral("Source"), sourceLabel(event.source), primary });
    if (!event.toolName.isEmpty())
        m_rows.push_back({ QStringLiteral("Tool"), event.toolName, primary });
    // Taken from the detail rather than the event; until the detail arrives it holds the event's
    // own flag.
    m_rows.push_back({ QStringLiteral("Status"), m_detail.isError ? QStringLiteral("Failed") : QStringLiteral("Complete"),
                       systemColor(m_detail.isError ? TintColor::red : TintColor::green, pal) });
    if (event.isSidechain)
        m_rows.push_back({ QStringLiteral("Branch"), QStringLiteral("Subagent"), systemColor(TintColor::blue, pal) });
    m_rows.push_back({ QStringLiteral("Started"), inspectorStamp(event.timestamp), primary });
    if (event.duration)
        m_rows.push_back({ QStringLiteral("Duration"), format(*event.duration), primary });
    if (event.model)
        m_rows.push_back({ QStringLiteral("Model"), *event.model, primary });
    if (const auto& usage = event.usage) {
        m_rows.push_back({ QStringLiteral("Output tokens"), QString::number(usage->output), primary });
        // Input and both cache counts together: 200 input, 1500 read and 300 created show as 2000.
        m_rows.push_back({ QStringLiteral("Context sent"),
                           QString::number(usage->input + usage->cacheRead + usage->cacheCreation), primary });
        m_rows.push_back({ QStringLiteral("Cache read"), QString::number(usage->cacheRead), primary });
    }

    auto* summary = new QWidget;
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    const QColor muted = withOpacity(labelColor(LabelLevel::secondary, pal), 0.65);
    for (const SummaryRow& row : m_rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(10, 2, 10, 2);
        line->setSpacing(8);
        auto* label = new QLabel(row.label, summary);
        label->setFont(systemFont(10.5));
        label->setFixedWidth(92);
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, muted);
        label->setPalette(labelPalette);
        auto* value = new QLabel(summary);
        // Set before the text so that markup in a recorded value is shown as written instead of
        // being interpreted.
        value->setTextFormat(Qt::PlainText);
        value->setText(row.value);
        value->setFont(monospacedFont(10.5));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette valuePalette = value->palette();
        valuePalette.setColor(QPalette::WindowText, row.color);
        value->setPalette(valuePalette);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(value, 1, Qt::AlignTop);
        layout->addLayout(line);
    }
    if (!event.preview.isEmpty()) {
        layout->addSpacing(6);
        layout->addWidget(inspectorHairline(summary));
        layout->addSpacing(6);
        auto* preview = new QLabel(summary);
        preview->setTextFormat(Qt::PlainText);
        preview->setText(event.preview);
        preview->setFont(monospacedFont(10.5));
        preview->setWordWrap(true);
        preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        preview->setContentsMargins(10, 0, 10, 0);
        preview->setObjectName(QStringLiteral("trajectorySecondary"));
        layout->addWidget(preview);
    }
    layout->addStretch();
    m_summaryScroll->setWidget(summary); // deletes the previous summary
    // Has to follow setWidget, which turns the widget's background filling on.
    summary->setAutoFillBackground(false); // on the pane's surface, which the scroll area would cover
    m_summary = summary;
    // Colours the new preview label and hairline, which no earlier pass has seen. Null matters
    // here: a real palette event would call showDetail, which would come back to this method
    // without end.
    changeEvent(nullptr);
}

// Fills the shared text page for the payload, result or raw tab. Text and copy button give way to
// a short line when there is nothing to show; for the raw tab that line is blank.
void TrajectoryInspector::fillText()
{
    const QString& text = m_tab == Tab::payload ? m_detail.payload
        : m_tab == Tab::result                  ? m_detail.result
                                                : m_detail.raw;
    const bool empty = text.isEmpty();
    m_text->setVisible(!empty);
    m_copy->setVisible(!empty);
    m_emptyText->setVisible(empty);
    m_emptyText->setText(m_tab == Tab::payload ? QStringLiteral("No payload recorded.")
                             : m_tab == Tab::result ? QStringLiteral("No result recorded.")
                                                    : QString());
    // Negative or zero while the text fits, which hides the line. A text 500 characters over the
    // limit says "500 more".
    const qsizetype beyond = text.size() - shownCharacters;
    m_more->setVisible(beyond > 0);
    if (beyond > 0)
        m_more->setText(QStringLiteral("… %1 more characters — copy to see all").arg(beyond));
    QPalette textPalette = m_text->palette();
    // Only a failed event's result is red; its payload and raw text keep the primary colour.
    const bool red = m_tab == Tab::result && m_detail.isError;
    textPalette.setColor(QPalette::Text,
                         red ? systemColor(TintColor::red, palette()) : labelColor(LabelLevel::primary, palette()));
    m_text->setPalette(textPalette);
    const QString shown = text.left(shownCharacters);
    // Setting the text again would reset the scroll position and selection, so a redraw with the
    // same text leaves it alone.
    if (m_text->toPlainText() != shown)
        m_text->setPlainText(shown);
    // Last, since the new text may bring or remove the scroll bar that the button keeps clear of.
    placeCopy();
}

void TrajectoryInspector::placeCopy()
{
    // Over the text's top trailing corner, clear of its vertical scroll bar.
    const int bar = m_text->verticalScrollBar()->isVisible() ? m_text->verticalScrollBar()->width() : 0;
    // The button is 20 wide with a gap of 6. On a page 300 wide with a 14-wide bar it starts at
    // 260 and ends at 280, 6 short of the bar.
    m_copy->setGeometry(m_textPage->width() - bar - 20 - 6, 6, 20, 20);
    m_copy->raise();
}

bool TrajectoryInspector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textPage && event->type() == QEvent::Resize)
        placeCopy();
    // The resize is passed on, so the page's own layout still handles it.
    return QWidget::eventFilter(watched, event);
}

// A null event means recolour only; other changes than the palette's end after the base call.
// Labels and lines carry palettes of their own with these colours fixed in them, so a new pane
// palette doesn't reach them and they are set again here, picked out by object name.
void TrajectoryInspector::changeEvent(QEvent* event)
{
    if (event)
        QWidget::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange)
        return;
    // The summary's rows and the text take their colours when built.
    if (event && m_event)
        showDetail();
    const QPalette& pal = palette();
    const QColor secondary = labelColor(LabelLevel::secondary, pal);
    // Searches all descendants, including the current summary, so it runs after showDetail has
    // rebuilt that. Muted labels get the secondary colour at 65 %, the others the full colour.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name != QLatin1String("trajectoryMuted") && name != QLatin1String("trajectorySecondary"))
            continue;
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, name == QLatin1String("trajectoryMuted") ? withOpacity(secondary, 0.65) : secondary);
        label->setPalette(p);
    }
    for (QFrame* line : findChildren<QFrame*>(QStringLiteral("trajectoryHairline"))) {
        line->setAutoFillBackground(true);
        QPalette p = line->palette();
        p.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, pal), 0.1));
        line->setPalette(p);
    }
    QPalette toolPalette = m_tool->palette();
    toolPalette.setColor(QPalette::WindowText, systemColor(m_tint, pal));
    m_tool->setPalette(toolPalette);
}

void TrajectoryInspector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ground for the whole pane, in the surface of the current light or dark scheme; the text
    // and summary pages leave theirs unfilled to let it through.
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
