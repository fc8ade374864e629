/*
 * Draws one phase of the task list and keeps its widgets in step with the board.
 * TaskPhaseSection::show takes a phase and a TaskListContext, updates the header, keeps one row
 * widget per task id and hands each row a Shown value. The row works out its layout from that
 * value and paints from the stored positions. Clicks on a row go out through the Actions
 * callbacks, while the header and the add-task line call the TaskStore directly. A section must be
 * shown before placeDetail is called on it, because that looks the row up in the order show left
 * behind.
 */
#include "app/Views/TaskViews/TaskListRows.h"
#include "app/Views/TaskViews/TaskDetailView.h"

#include "app/Style/SystemStyle.h"
#include "app/Team/TeamPresence.h"
#include "app/Team/TeamPresencePresentation.h"
#include "app/Views/Meet/MeetTaskMarks.h"
#include "app/Views/TaskViews/TaskViewParts.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int rowInsetX = 6;
constexpr int rowInsetY = 3;
constexpr int rowGap = 6;
constexpr int statusSize = 13;
// An id wider than this is clipped. The title starts at 6 + the status button's width + 6 + 34 +
// 6, which is 52 pixels past that width on each row, so ids and titles line up in columns.
constexpr int idBoxWidth = 34;
constexpr qreal disclosureSize = 8;

// Built once and shared: relayout elides the title with this font and paintEvent draws with it,
// and the elided text fits only while the two agree.
const QFont& rowTitleFont()
{
    static const QFont font = systemFont(12.5);
    return font;
}

const QFont& rowIDFont()
{
    static const QFont font = monospacedFont(9.5);
    return font;
}

// A function rather than a color, so the muted tone is worked out from whichever palette it is
// given.
TaskColor listMuted()
{
    return [](const QPalette& palette) { return taskMutedColor(palette); };
}

} // namespace

// ---- Row line -------------------------------------------------------------------

TaskRowLine::TaskRowLine(const Actions& actions, TintColor tint, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_tint(tint)
    , m_meetFill(new MeetTaskHighlightFill(*this))
{
    // The height is settled here from the font and the status size. Only the width follows the
    // parent, so relayout has to run again on a resize.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(lineHeight());
    setCursor(Qt::PointingHandCursor);
    // Both callbacks read the id from m_shown when they run, so they act on the task shown at that
    // moment. They call the action without testing it: advance and setStatus must be set, and so
    // must click and menu.
    m_status = new TaskStatusButton(
        statusSize, [this] { m_actions.advance(m_shown.task.id); },
        [this](TaskStatus status) { m_actions.setStatus(m_shown.task.id, status); }, this);
    m_status->move(rowInsetX, (lineHeight() - m_status->height()) / 2);
}

int TaskRowLine::lineHeight()
{
    const int title = int(std::ceil(QFontMetricsF(rowTitleFont()).height()));
    // The 9 leaves room around the status mark: 13 + 9 is 22, and 3 above and below make 28. A
    // title font taller than 22 raises the line instead.
    return std::max(statusSize + 9, title) + 2 * rowInsetY;
}

QSize TaskRowLine::sizeHint() const
{
    return { 300, lineHeight() };
}

void TaskRowLine::show(Shown shown)
{
    // A refresh calls this for each row, so an unchanged value ends here without measuring or
    // repainting.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    m_status->setStatus(m_shown.task.status);
    // The chips and the initials are set before relayout, which measures both.
    m_chips = taskChipSpecs(m_shown.task, m_shown.unmet);
    m_presenceText = m_shown.takenBy ? TeamPresencePresentation::initials(*m_shown.takenBy) : QString();
    setAccessibleName(shownTaskText(m_shown.task.title, ProjectTask::titleLimit));
    setAccessibleDescription(m_shown.meetHighlighted ? MeetAgentTaskChip::accessibleText(m_shown.meetLabel) : QString());
    m_meetFill->setMarked(m_shown.meetHighlighted, m_shown.meetReduceMotion);
    relayout();
    update();
}

// Places the parts from the right edge inward and gives the title what is left. At a width of 300
// the right edge is 294 and x starts at 284, clear of the disclosure mark. Chips 60 wide move x to
// 218, and with nothing else shown the title ends at 210. The points of absent chips keep their
// old values, so a reader must first check that the chip is shown.
void TaskRowLine::relayout()
{
    const qreal right = width() - rowInsetX;
    qreal x = right - (disclosureSize + 2);
    const qreal chipHeight = TaskPaint::chipSize(QString()).height();
    const qreal chipTop = (height() - chipHeight) / 2;
    // Right to left: chips, the meeting chip, the presence chip.
    if (!m_chips.empty()) {
        x -= rowGap + TaskChips::width(m_chips);
        m_chipsAt = { x, chipTop };
    }
    if (m_shown.meetHighlighted) {
        const QSizeF size = MeetAgentTaskChip::size(m_shown.meetLabel);
        x -= rowGap + size.width();
        m_meetChipAt = { x, (height() - size.height()) / 2 };
    }
    // Cleared on each pass, so a teammate who has gone leaves no area behind for the pointer to
    // hit.
    m_presenceRect = {};
    if (m_shown.takenBy) {
        const QSizeF size = TaskPaint::chipSize(m_presenceText);
        x -= rowGap + size.width();
        m_presenceRect = QRectF(QPointF(x, (height() - size.height()) / 2), size);
    }
    const qreal titleLeft = rowInsetX + m_status->width() + rowGap + idBoxWidth + rowGap;
    // On a narrow line x can fall left of the title's start; the max then makes the title's width
    // zero instead of negative.
    const qreal titleRight = std::max(titleLeft, x - 8);
    m_titleRect = QRectF(titleLeft, 0, titleRight - titleLeft, height());
    // Eliding measures the whole text: a title longer than an agent may write is cut first.
    const QString line
        = shownTaskText(m_shown.task.title, ProjectTask::titleLimit).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The result differs from the task's title when it was elided, cut or had a line break, and
    // the tooltip relies on that difference.
    m_shownTitle = QFontMetricsF(rowTitleFont()).elidedText(line, Qt::ElideRight, m_titleRect.width());
}

QRectF TaskRowLine::chipsRect() const
{
    // m_chipsAt can still hold the place of earlier chips, so without any the answer is an empty
    // rectangle.
    if (m_chips.empty())
        return {};
    return { m_chipsAt, QSizeF(TaskChips::width(m_chips), TaskPaint::chipSize(QString()).height()) };
}

void TaskRowLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool TaskRowLine::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Chosen by position: the teammate's name over the presence chip, or the longer title over
        // the title, but only when the line doesn't show that title as written.
        QString tip;
        if (m_shown.takenBy && m_presenceRect.contains(help->pos()))
            tip = QStringLiteral("Taken by ") + *m_shown.takenBy;
        else if (m_titleRect.contains(help->pos()) && m_shownTitle != m_shown.task.title)
            tip = shownTaskText(m_shown.task.title, 2000);
        // An empty tip takes down the one on screen, so it doesn't linger when the pointer moves
        // on to a part without a tip.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

void TaskRowLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const qreal dpr = devicePixelRatioF();
    const QColor muted = taskMutedColor(colors);
    // The meeting fill and then the selection tint go down first, so the text and chips stay on
    // top of both. All the places used below come from the last relayout.
    const QRectF box(rect());
    if (m_shown.meetHighlighted)
        MeetTaskHighlightFill::paint(painter, box, 6, m_meetFill->opacity());
    if (m_shown.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, colors), 0.10));
        painter.drawRoundedRect(box, 6, 6);
    }
    const bool done = isDone(m_shown.task.status);
    painter.setFont(rowIDFont());
    painter.setPen(muted);
    const qreal idLeft = rowInsetX + m_status->width() + rowGap;
    painter.drawText(QRectF(idLeft, 0, idBoxWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, m_shown.task.id);
    // A copy, since the strike-out of a done task must not reach the shared font.
    QFont titleFont = rowTitleFont();
    titleFont.setStrikeOut(done);
    painter.setFont(titleFont);
    painter.setPen(done ? muted : labelColor(LabelLevel::primary, colors));
    painter.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shownTitle);
    if (m_shown.takenBy)
        TaskPaint::paintChip(painter, m_presenceRect.topLeft(), QStringLiteral("person.fill"), m_presenceText,
            systemColor(m_tint, colors), dpr);
    if (m_shown.meetHighlighted)
        MeetAgentTaskChip::paint(painter, m_meetChipAt, m_shown.meetLabel, colors, dpr);
    TaskChips::paint(painter, m_chipsAt, m_chips, colors, dpr);
    // The disclosure mark, turned down while the detail is open.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Lies in the 10 pixels relayout kept free: at a width of 300 the center is 289, so the 8
    // pixel mark spans 285 to 293 within 284 to 294. Moving the origin there makes the mark turn
    // about its own middle.
    const QPointF center(width() - rowInsetX - disclosureSize / 2 - 1, height() / 2.0);
    painter.translate(center);
    if (m_shown.selected)
        painter.rotate(90);
    TaskPaint::paintSymbol(painter, QRectF(-disclosureSize / 2, -disclosureSize / 2, disclosureSize, disclosureSize),
        QStringLiteral("chevron.right"), disclosureSize, muted, dpr);
    painter.restore();
}

void TaskRowLine::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on a release inside the line, so pressing and then dragging off it cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The chip takes the click only when a presence action is set. Otherwise the click counts as
    // one on the row.
    if (m_shown.takenBy && m_presenceRect.contains(event->position()) && m_actions.presence)
        m_actions.presence(*this);
    else
        m_actions.click(m_shown.task.id);
}

void TaskRowLine::contextMenuEvent(QContextMenuEvent* event)
{
    m_actions.menu(m_shown.task.id, event->globalPos());
}

// ---- Phase header ---------------------------------------------------------------

TaskPhaseHeader::TaskPhaseHeader(TaskStore& store, const QString& phaseID, TintColor tint,
    std::function<void(const QString& taskID)> openAdded, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_phaseID(phaseID)
    , m_openAdded(std::move(openAdded))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_collapse = new TaskSymbolButton(QStringLiteral("chevron.right"), 9, listMuted(), QSize(16, 16), this);
    m_collapse->setAccessibleName(QStringLiteral("Collapse"));
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_store.toggleCollapsed(m_phaseID); });
    m_id = new TaskText(phaseID, monospacedFont(9.5, QFont::Medium), listMuted(), this);
    m_id->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_title = new TaskInlineField(
        QStringLiteral("Phase"), systemFont(12.5, QFont::DemiBold),
        [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, this);
    // Ties the field to the stored phase title. That is why show only asks it to refresh and takes
    // no title from the phase it is given.
    m_title->bind(store.phaseTitleBinding(phaseID));
    connect(m_title, &QLineEdit::textChanged, this, [this] { fitTitle(); });
    m_summary = new TaskText(QString(), systemFont(10.5), listMuted(), this);
    m_count = new TaskText(
        QString(), monospacedFont(10, QFont::Medium),
        [](const QPalette& palette) { return labelColor(LabelLevel::secondary, palette); }, this);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_progress = new TaskProgressBar(3, this);
    m_progress->setFixedWidth(56);
    m_progress->setTint([tint](const QPalette& palette) { return systemColor(tint, palette); });
    m_menu = new TaskSymbolButton(QStringLiteral("ellipsis"), 10, listMuted(), QSize(18, 18), this);
    m_menu->setAccessibleName(QStringLiteral("Phase actions"));
    connect(m_menu, &QAbstractButton::clicked, this, [this] { openMenu(); });
    line->addWidget(m_collapse);
    line->addWidget(m_id);
    line->addWidget(m_title);
    line->addWidget(m_summary);
    // The layout puts its own 6 between summary and count once, so 2 more bring the smallest gap
    // to 8.
    line->addSpacing(8 - line->spacing());
    line->addStretch(1);
    line->addWidget(m_count);
    line->addWidget(m_progress);
    line->addWidget(m_menu);
    // The first fit is made by hand, because the field is bound before textChanged is connected.
    fitTitle();
}

void TaskPhaseHeader::show(const TaskPhase& phase)
{
    m_collapse->setTurned(!phase.isCollapsed);
    m_title->refresh();
    m_summary->setText(phase.summary);
    m_summary->setVisible(!phase.summary.isEmpty());
    // Both numbers cover the whole phase, including done tasks the list is hiding: two done of
    // five reads 2/5 while only three rows show.
    const int total = int(phase.tasks.size());
    m_count->setText(QStringLiteral("%1/%2").arg(phase.doneCount()).arg(total));
    m_progress->setProgress(phase.doneCount(), total);
}

void TaskPhaseHeader::fitTitle()
{
    m_title->setIdealWidth(phaseTitleFieldWidth(m_title->text(), m_title->font()));
}

// popup returns at once, so the caller gets the menu while it is open and the actions run later.
// Each action has this header as its context, so it can't run once the header is destroyed.
QMenu* TaskPhaseHeader::openMenu()
{
    QMenu* menu = TaskPaint::popupMenu();
    menu->addAction(QStringLiteral("Add Task"), this, [this] {
        // Without an id from the store, or without a callback to open the task, there is no detail
        // to wait for and no title is focused.
        if (const std::optional<QString> id = m_store.addTask(m_phaseID, QStringLiteral("New task"));
            id && m_openAdded) {
            m_openAdded(*id);
            TaskDetailView::focusTitleSoon(*id);
        }
    });
    menu->addAction(TaskPaint::menuIcon(QStringLiteral("chevron.up"), palette()), QStringLiteral("Collapse"), this,
        [this] { m_store.toggleCollapsed(m_phaseID); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete Phase"), this, [this] { m_store.removePhase(m_phaseID); });
    menu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height() + 2)));
    return menu;
}

// ---- Phase section --------------------------------------------------------------

TaskPhaseSection::TaskPhaseSection(
    TaskStore& store, const QString& phaseID, TintColor tint, const TaskRowLine::Actions& rowActions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_phaseID(phaseID)
    , m_rowActions(rowActions)
    , m_tint(tint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_header = new TaskPhaseHeader(store, phaseID, tint, rowActions.open, this);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(2);
    m_addTask = new TaskPlainAction(
        QStringLiteral("plus"), 8.5, QStringLiteral("Add task"), systemFont(10.5), QMargins(26, 4, 0, 4), m_body);
    connect(m_addTask, &QAbstractButton::clicked, this, [this] {
        if (const std::optional<QString> id = m_store.addTask(m_phaseID, QStringLiteral("New task"));
            id && m_rowActions.open) {
            m_rowActions.open(*id);
            TaskDetailView::focusTitleSoon(*id);
        }
    });
    // Added first but stays last: show inserts the rows from index 0, which pushes this line down.
    m_bodyLayout->addWidget(m_addTask, 0, Qt::AlignLeft);
    column->addWidget(m_body);
}

bool TaskPhaseSection::isExpanded() const
{
    // Tests the body's own hidden flag. isVisible would also be false whenever the list around it
    // is not on screen.
    return !m_body->isHidden();
}

QList<TaskRowLine*> TaskPhaseSection::rows() const
{
    QList<TaskRowLine*> rows;
    // After show, m_order and m_rows hold the same ids, so each lookup finds a row.
    for (const QString& id : m_order)
        rows << m_rows.value(id);
    return rows;
}

void TaskPhaseSection::show(const TaskPhase& phase, const TaskListContext& context)
{
    m_header->show(phase);
    // The rows below are still updated while the body is hidden, so row() also answers for a
    // collapsed phase.
    m_body->setVisible(!phase.isCollapsed);
    QStringList order;
    QSet<QString> seen;
    for (const ProjectTask& task : phase.tasks) {
        // A hidden task never enters seen, so the sweep below retires its row. Showing done tasks
        // again builds a new one.
        if (context.hidesDone && isDone(task.status))
            continue;
        if (seen.contains(task.id))
            continue; // one row per id
        seen.insert(task.id);
        order << task.id;
        // The reference points into the hash, so the assignment below also stores the new row. It
        // must not be used past this pass, as a later insertion can move the entry.
        TaskRowLine*& row = m_rows[task.id];
        if (!row)
            row = new TaskRowLine(m_rowActions, m_tint, m_body);
        // The plan is dereferenced here, so the context must carry one, while presence may be
        // null.
        TaskRowLine::Shown shown { task, context.plan->unmetDependencies(task), std::nullopt,
            context.meetHighlighted.contains(task.id), context.meetLabel, context.selectedTaskID == task.id,
            context.meetReduceMotion };
        if (context.presence)
            if (const auto taken = context.presence->constFind(task.id); taken != context.presence->cend())
                shown.takenBy = taken->name;
        row->show(std::move(shown));
    }
    // Drops the rows of tasks that were deleted, moved to another phase or hidden. erase returns
    // the next position, so the iterator is stepped by hand only when a row stays.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        retireWidget(it.value());
        it = m_rows.erase(it);
    }
    // An unchanged order leaves the layout, and an open detail in it, alone. Otherwise the rows go
    // back in from index 0: adding C to A, detail, B, add line gives A, B, C, detail, add line,
    // until placeDetail puts the detail back under A.
    if (order != m_order) {
        // Rows in board order, then the add-task line.
        for (const QString& id : order)
            m_bodyLayout->removeWidget(m_rows.value(id));
        for (int index = 0; index < order.size(); ++index)
            m_bodyLayout->insertWidget(index, m_rows.value(order[index]));
        m_order = order;
    }
}

void TaskPhaseSection::placeDetail(QWidget* detail, const std::optional<QString>& taskID)
{
    const int at = taskID ? int(m_order.indexOf(*taskID)) : -1;
    // Covers both no task and a task without a row here. Only in this case may detail be null.
    if (at < 0) {
        // A detail that already sits in another section is left alone, so it doesn't matter in
        // which order the sections are asked.
        if (detail && detail->parentWidget() == m_body)
            m_bodyLayout->removeWidget(detail);
        return;
    }
    // A change of parent hides the widget, hence the show at the end.
    if (detail->parentWidget() != m_body)
        detail->setParent(m_body);
    // Taken out before the index is read, as a detail above the row would shift it. Going from A
    // to B in A, detail, B leaves A, B, and the detail goes in at 2.
    m_bodyLayout->removeWidget(detail);
    m_bodyLayout->insertWidget(m_bodyLayout->indexOf(m_rows.value(*taskID)) + 1, detail);
    detail->show();
}

} // namespace mirovanti
