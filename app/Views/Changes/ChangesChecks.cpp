/*
 * Shows pull request checks as rows in a scroll area and lets a failed one open to its log. Data
 * comes in through show(), which stores the checks and logs and builds a fresh column of rows from
 * them. A click on a header runs the callback the row was given, which leads to toggle(); that
 * changes the set of open ids, asks for the log and queues another show(). Rows are thrown away at
 * every rebuild, so what must outlast one, such as the open ids, lives in ChangesChecks.
 */
#include "app/Views/Changes/ChangesChecks.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Changes/ChangesParts.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Buckets outside these three give no tint, and the header then leaves the symbol's colour as
// SymbolView sets it.
std::optional<TintColor> checkTint(const QString& bucket)
{
    if (bucket == QLatin1String("pass"))
        return TintColor::green;
    if (bucket == QLatin1String("fail"))
        return TintColor::red;
    if (bucket == QLatin1String("pending"))
        return TintColor::orange;
    return std::nullopt;
}

// The row's header: status, name and workflow, and a chevron for a failed check.
class ChangesCheckHeader : public PlainButton {
public:
    ChangesCheckHeader(const PRCheck& check, bool expanded, QWidget* parent)
        : PlainButton(parent)
        , m_check(check)
        , m_expanded(expanded)
    {
        // Status is otherwise told by symbol and colour alone, so the bucket is spoken too, as in
        // "build, fail".
        setAccessibleName(check.name + QStringLiteral(", ") + check.bucket);
        setCursor(check.isFailed() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        auto* status = new SymbolView(ChangesChecks::symbol(check.bucket), 14, this);
        if (const auto tint = checkTint(check.bucket))
            status->setTint(changesTint(*this, *tint));
        row->addWidget(status, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new ChangesLine(check.name, systemFont(12.5, QFont::Medium), Qt::ElideRight, this);
        texts->addWidget(name);
        if (!check.workflow.isEmpty()) {
            auto* workflow = new ChangesLine(check.workflow, systemFont(11), Qt::ElideRight, this);
            workflow->setSecondary(0.65);
            texts->addWidget(workflow);
        }
        row->addLayout(texts, 1);
        if (check.isFailed()) {
            auto* chevron = new SymbolView(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10, this);
            row->addWidget(chevron);
        }
        // Runs after all children exist: the labels and symbols cover the button, and without this
        // a press on them would not go straight to it.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The content is child widgets and not button text, so the size must come from their layout.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // Draws nothing, since the children show the content and ChangesCheckRow paints the hover
    // behind them.
    void paintEvent(QPaintEvent*) override {}

private:
    PRCheck m_check;
    bool m_expanded;
};

} // namespace

// Knows the same three buckets as checkTint(); any other one gets the neutral minus.
QString ChangesChecks::symbol(const QString& bucket)
{
    if (bucket == QLatin1String("pass"))
        return QStringLiteral("checkmark.circle.fill");
    if (bucket == QLatin1String("fail"))
        return QStringLiteral("xmark.circle.fill");
    if (bucket == QLatin1String("pending"))
        return QStringLiteral("clock");
    return QStringLiteral("minus.circle");
}

ChangesChecks::ChangesChecks(LoadLog loadLog, Send send, QWidget* parent)
    : QScrollArea(parent)
    , m_loadLog(std::move(loadLog))
    , m_send(std::move(send))
    , m_column(nullptr)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

// Null when no listed check has the id; with a repeated id the first row is found, which is also
// the one that can be open. The pointer is good until the next show() replaces the rows.
ChangesCheckRow* ChangesChecks::row(const QString& checkID) const
{
    for (ChangesCheckRow* row : m_rows)
        if (row->check().id() == checkID)
            return row;
    return nullptr;
}

void ChangesChecks::toggle(const PRCheck& check)
{
    if (!check.isFailed())
        return;
    // remove() returns true if the id was there, so an open row is closed here and a closed one
    // goes on to be opened.
    if (!m_expanded.remove(check.id())) {
        // Marked open before the loader runs, so a show() made during that call already builds the
        // row open. The returned future is not kept: the log reaches the row through show().
        m_expanded.insert(check.id());
        if (m_loadLog)
            m_loadLog(check);
    }
    // Not under the pressed button: it goes with the rebuild.
    QMetaObject::invokeMethod(this, [this] { show(m_checks, m_logs); }, Qt::QueuedConnection);
}

void ChangesChecks::show(const std::vector<PRCheck>& checks, const QHash<QString, QString>& logs)
{
    // toggle() passes these very members back in, so both lines may assign an object to itself,
    // which the containers allow.
    m_checks = checks;
    m_logs = logs;
    QSet<QString> listed;
    for (const PRCheck& check : checks)
        listed.insert(check.id());
    // Forgets open ids that are no longer listed, so a check that goes away and comes back later
    // starts closed.
    m_expanded.intersect(listed);
    // Read before the column is swapped, because the new widget starts from its own position; it
    // is put back at the end, limited to the bar's range.
    const int scrolled = verticalScrollBar()->value();
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(8, 6, 8, 8);
    rows->setSpacing(2);
    QSet<QString> placed;
    m_rows.clear();
    for (const PRCheck& check : m_checks) {
        // Two checks with one id share their state; the first stands for both.
        const bool expanded = m_expanded.contains(check.id()) && !placed.contains(check.id());
        // Must follow the line that works out expanded, or the first row would count as its own
        // duplicate and none would open.
        placed.insert(check.id());
        const auto log = logs.constFind(check.id());
        // A missing log goes in as nullopt. The callback holds its own copy of the check, so it
        // does not depend on m_checks, which a rebuild overwrites.
        auto* row = new ChangesCheckRow(check, log == logs.constEnd() ? std::nullopt : std::optional(*log), expanded,
            m_send, [this, check] { toggle(check); }, column);
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    // takeWidget() gives up the old column, null on the first call. Were it left in place,
    // setWidget() would delete it at once.
    retireChangesWidget(takeWidget());
    setWidget(column);
    m_column = column;
    verticalScrollBar()->setValue(scrolled);
}

// ---- ChangesCheckRow -------------------------------------------------------------

ChangesCheckRow::ChangesCheckRow(const PRCheck& check, const std::optional<QString>& log, bool expanded,
    ChangesChecks::Send send, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent)
    , m_check(check)
    , m_expanded(expanded && check.isFailed())
{
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    m_header = new ChangesCheckHeader(check, m_expanded, this);
    top->addWidget(m_header, 1);
    top->addWidget(new ChangesExternalLink(check.link, QStringLiteral("Open ") + check.name, this), 0, Qt::AlignTop);
    column->addLayout(top);
    connect(m_header, &QAbstractButton::clicked, this, [toggle] { toggle(); });
    // A closed row ends here with m_logText still null, which shownLog() and paintEvent() read as
    // closed.
    if (!m_expanded)
        return;
    // A log that is missing and one that is empty both show the placeholder.
    auto* text = new QLabel(log && !log->isEmpty() ? *log : QStringLiteral("Loading log…"));
    text->setObjectName(QStringLiteral("changesCheckLog"));
    // Keeps markup in a log from being rendered as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(monospacedFont(10.5));
    text->setContentsMargins(8, 6, 8, 6);
    setChangesInk(text, [](const QPalette& palette) { return changesSecondaryInk(palette); });
    m_logText = text;
    // The log scrolls inside a box at most 240 high.
    auto* box = new QScrollArea(this);
    box->setObjectName(QStringLiteral("changesLogBox"));
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->viewport()->setAutoFillBackground(false);
    box->setWidget(text);
    // Counts line breaks, not wrapped lines. With a line spacing of 13, 10 lines give 10 * 13 + 14
    // = 144, while 18 lines give 248 and are cut to 240; the 14 covers the label's 6 above and 6
    // below. Text that needs more height, through wrapping too, scrolls in the box.
    const int lines = int(text->text().count(QLatin1Char('\n'))) + 1;
    box->setFixedHeight(std::min(240, lines * QFontMetrics(text->font()).lineSpacing() + 14));
    column->addWidget(box);
    auto* sendButton = new ProjectSettingsPillButton(QStringLiteral("Send to agent"), {}, Brand::accent, this);
    sendButton->setToolTip(QStringLiteral("Add this check and its log to the conversation draft"));
    // Calling an empty std::function would throw, hence the test. The callback gets the check and
    // not the log text.
    connect(sendButton, &QAbstractButton::clicked, this, [this, send] {
        if (send)
            send(m_check);
    });
    column->addWidget(sendButton, 0, Qt::AlignLeft);
}

// The cast holds because the constructor sets m_logText to a QLabel or leaves it null. While the
// log is missing this returns the placeholder.
QString ChangesCheckRow::shownLog() const
{
    return m_logText ? static_cast<QLabel*>(m_logText)->text() : QString();
}

bool ChangesCheckRow::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

void ChangesCheckRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(hover, changesPrimary(*this, 0.045));
    }
    // The box itself has no frame or fill, so its backing is painted here, beneath it. It was
    // created together with m_logText, so the lookup by name finds it.
    if (m_logText) {
        QPainterPath box;
        const QWidget* area = findChild<QWidget*>(QStringLiteral("changesLogBox"));
        box.addRoundedRect(QRectF(area->geometry()), 6, 6);
        painter.fillPath(box, changesPrimary(*this, 0.05));
    }
}

} // namespace mirovanti
