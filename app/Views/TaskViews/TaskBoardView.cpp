/*
 * Draws the task plan as one column of cards per status and opens a popover with the details of
 * the selected task. Data runs one way: the store's planChanged and selectedTaskIDChanged signals
 * call refresh(), which hands each column its list, and the column updates or creates cards by
 * task id. Clicks, drops and menu picks do not touch the cards; they write to the selection or the
 * store, and the signals bring the result back. The current drop target is kept by the board, and
 * columns read it when they paint. refresh() fills the columns before it places the popover,
 * because the popover needs the selected task's card as its anchor.
 */
#include "app/Views/TaskViews/TaskBoardView.h"

#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetTaskMarks.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/FlowRow.h"
#include "app/Widgets/PopoverPlacement.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTextOption>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int cardInsetX = 9;
constexpr int cardInsetY = 8;
constexpr int cardGap = 6;
// A column is this plus columnInset on both sides, 248 + 16 = 264 wide. Its card box takes another
// 2 on each side, which leaves 244 for a card.
constexpr int columnContentWidth = 248;
constexpr int columnInset = 8;

// The card fonts are function statics, built at the first call and then shared. Layout and
// painting must use the same ones, or the measured rectangles would not fit the drawn text.
const QFont& cardIDFont()
{
    static const QFont font = monospacedFont(9.5);
    return font;
}

const QFont& cardPhaseFont()
{
    static const QFont font = systemFont(9.5, QFont::Medium);
    return font;
}

const QFont& cardTitleFont()
{
    static const QFont font = systemFont(12);
    return font;
}

// Breaks inside a word where no boundary fits, so a long unbroken title stays within the card's
// width.
QTextOption cardTitleOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The chips a card shows: only when there are steps, an estimate, unmet dependencies or files.
bool cardShowsChips(const ProjectTask& task, const QStringList& unmet)
{
    return !task.subtasks.empty() || !task.estimate.isEmpty() || !unmet.isEmpty() || !task.files.isEmpty();
}

QColor boardPrimary(const QPalette& palette)
{
    return labelColor(LabelLevel::primary, palette);
}

} // namespace

// ---- Card -----------------------------------------------------------------------

TaskBoardCard::TaskBoardCard(TaskBoardView& board, QWidget* parent)
    : QWidget(parent)
    , m_board(board)
    , m_meetFill(new MeetTaskHighlightFill(*this))
{
    // The height follows from the width, because the title and chips wrap; the layout has to ask
    // heightForWidth() instead of using one fixed hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void TaskBoardCard::show(Shown shown)
{
    // refresh() calls this for every shown card after any change, so equal content returns here
    // without a new layout or repaint.
    if (shown == m_shown)
        return;
    m_shown = std::move(shown);
    m_chips = cardShowsChips(m_shown.task, m_shown.unmet) ? taskChipSpecs(m_shown.task, m_shown.unmet)
                                                          : std::vector<TaskChipSpec>();
    // Laid out whole and wrapped: a title longer than an agent may write shows cut.
    m_title = shownTaskText(m_shown.task.title, ProjectTask::titleLimit);
    setAccessibleName(m_title);
    setAccessibleDescription(m_shown.meetHighlighted ? MeetAgentTaskChip::accessibleText(m_shown.meetLabel) : QString());
    m_meetFill->setMarked(m_shown.meetHighlighted, m_shown.meetReduceMotion);
    // Must come after m_title and m_chips are set, since it measures them, and before
    // updateGeometry(): heightForWidth() answers from m_layout when the width matches and would
    // otherwise return the old content's height.
    m_layout = layoutFor(width());
    updateGeometry();
    update();
}

// Walks down the card with y, adding a gap before each part that is present, and records the
// rectangles paintEvent() draws into. With a header 12 high, a one-line title 15 high and nothing
// else, the height is 8 + 12 + 6 + 15 + 8 = 49.
TaskBoardCard::Layout TaskBoardCard::layoutFor(int width) const
{
    Layout layout;
    layout.width = width;
    // Kept at 1 or more so that the text is never measured against a zero or negative width.
    const qreal inner = std::max(1, width - 2 * cardInsetX);
    qreal y = cardInsetY;
    // Header: id, phase, priority mark.
    const QFontMetricsF idMetrics(cardIDFont());
    const qreal headerHeight = std::ceil(std::max(idMetrics.height(), QFontMetricsF(cardPhaseFont()).height()));
    const qreal idWidth = std::ceil(idMetrics.horizontalAdvance(m_shown.task.id));
    // Room for the 8.5 wide mark and a gap of 5. On a card 244 wide, inner is 226, so the phase
    // ends at 9 + 226 - 13.5 = 221.5 and the mark starts at 226.5.
    const qreal markWidth = m_shown.task.priority == TaskPriority::normal ? 0 : 8.5 + 5;
    const qreal phaseLeft = cardInsetX + idWidth + 5;
    // A long id can use up the whole line; the phase then gets width 0 instead of a negative one.
    layout.phaseRect = QRectF(phaseLeft, y, std::max(0.0, cardInsetX + inner - markWidth - phaseLeft), headerHeight);
    layout.phaseShown
        = QFontMetricsF(cardPhaseFont()).elidedText(m_shown.phaseTitle, Qt::ElideRight, layout.phaseRect.width());
    y += headerHeight + cardGap;
    // The title, wrapped.
    const qreal titleHeight = std::ceil(wrappedTextHeight(cardTitleFont(), m_title, inner));
    layout.titleRect = QRectF(cardInsetX, y, inner, titleHeight);
    y += titleHeight;
    if (!m_chips.empty()) {
        std::vector<QSizeF> sizes;
        // A copy on purpose: the text is cut for this width only, and m_chips keeps the full text
        // for a later, wider layout.
        for (TaskChipSpec chip : m_chips) {
            chip.text = TaskPaint::chipTextFitting(chip.text, inner);
            sizes.push_back(TaskPaint::chipSize(chip.text));
            layout.chips.push_back(std::move(chip));
        }
        y += cardGap;
        layout.chipCorners = flowPlace(sizes, 4, QRectF(cardInsetX, y, inner, 1e6));
        y += flowMeasure(sizes, 4, inner).height();
    }
    // paintEvent() tests the same condition before it uses barRect, so the two have to change
    // together.
    if (!m_shown.task.subtasks.empty()) {
        y += cardGap;
        layout.barRect = QRectF(cardInsetX, y, inner, 2);
        y += 2;
    }
    if (m_shown.meetHighlighted) {
        y += cardGap;
        layout.meetChipAt = QPointF(cardInsetX, y);
        y += MeetAgentTaskChip::size(m_shown.meetLabel).height();
    }
    layout.height = int(std::ceil(y + cardInsetY));
    return layout;
}

int TaskBoardCard::heightForWidth(int width) const
{
    // Other widths are worked out without being stored, because a layout may ask about widths the
    // card never gets.
    return width == m_layout.width ? m_layout.height : layoutFor(width).height;
}

QSize TaskBoardCard::sizeHint() const
{
    // The column's content width less the card box's margins of 2 on each side.
    const int width = columnContentWidth - 4;
    return { width, heightForWidth(width) };
}

void TaskBoardCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_layout.width != width())
        m_layout = layoutFor(width());
}

// Selection wins over the meeting highlight, so a card that is both shows the selection's border.
QColor TaskBoardCard::borderColor() const
{
    if (m_shown.selected)
        return withOpacity(systemColor(m_board.tint(), palette()), 0.6);
    if (m_shown.meetHighlighted)
        return withOpacity(Brand::accent, 0.4);
    return withOpacity(boardPrimary(palette()), 0.09);
}

void TaskBoardCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const qreal dpr = devicePixelRatioF();
    const QColor muted = taskMutedColor(colors);
    const QRectF box(rect());
    paintRoundedCard(painter, box, 8, appSurface(colorScheme(colors)), Qt::transparent, 0);
    if (m_shown.meetHighlighted)
        MeetTaskHighlightFill::paint(painter, box, 8, m_meetFill->opacity());
    // The border goes on in a pass of its own after the highlight, which fills the same box and
    // would otherwise cover it.
    paintRoundedCard(painter, box, 8, Qt::transparent, borderColor());

    const QRectF& phase = m_layout.phaseRect;
    painter.setPen(muted);
    painter.setFont(cardIDFont());
    painter.drawText(QRectF(cardInsetX, phase.top(), phase.left() - cardInsetX, phase.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_shown.task.id);
    painter.setFont(cardPhaseFont());
    painter.drawText(phase, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_layout.phaseShown);
    if (m_shown.task.priority != TaskPriority::normal) {
        const QColor mark = m_shown.task.priority == TaskPriority::high ? systemColor(TintColor::red, colors) : muted;
        TaskPaint::paintSymbol(painter, QRectF(width() - cardInsetX - 8.5, phase.top(), 8.5, phase.height()),
            symbol(m_shown.task.priority), 8.5, mark, dpr);
    }
    const bool done = isDone(m_shown.task.status);
    // A copy of the shared font, so that striking out a finished title does not carry over to the
    // other cards.
    QFont title = cardTitleFont();
    title.setStrikeOut(done);
    painter.setFont(title);
    painter.setPen(done ? labelColor(LabelLevel::secondary, colors) : boardPrimary(colors));
    painter.drawText(m_layout.titleRect, m_title, cardTitleOption());
    // Each chip has its own corner from the wrapping, so they are painted one at a time instead of
    // as a row.
    for (size_t index = 0; index < m_layout.chips.size() && index < m_layout.chipCorners.size(); ++index)
        TaskChips::paint(painter, m_layout.chipCorners[index], { m_layout.chips[index] }, colors, dpr);
    if (!m_shown.task.subtasks.empty()) {
        const QRectF& bar = m_layout.barRect;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(boardPrimary(colors), 0.09));
        painter.drawRoundedRect(bar, 1, 1);
        const int total = int(m_shown.task.subtasks.size());
        const int doneSteps = m_shown.task.doneSubtasks();
        painter.setBrush(
            doneSteps == total ? systemColor(TintColor::green, colors) : systemColor(m_board.tint(), colors));
        // Multiplying before dividing keeps this in floating point: 2 of 5 steps on a bar 226 wide
        // fill 90.4, while doneSteps / total alone would be 0. The total cannot be 0 inside this
        // branch.
        painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * doneSteps / total, bar.height())), 1, 1);
    }
    if (m_shown.meetHighlighted)
        MeetAgentTaskChip::paint(painter, m_layout.meetChipAt, m_shown.meetLabel, colors, dpr);
}

// The drag carries the bare task id as plain text, which is what the columns look for on entering
// and read on dropping. The caller takes ownership of the object.
QMimeData* TaskBoardCard::dragData() const
{
    auto* data = new QMimeData;
    data->setText(m_shown.task.id);
    return data;
}

void TaskBoardCard::startDrag()
{
    // The drag image: the title on a faint rounded plate.
    const QFont font = systemFont(11);
    const QFontMetricsF metrics(font);
    const QString title = metrics.elidedText(m_title, Qt::ElideRight, 320);
    const QSizeF size(std::ceil(metrics.horizontalAdvance(title)) + 16, std::ceil(metrics.height()) + 10);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio, so it stays sharp: a plate of
    // 100 by 24 at ratio 2 is 200 by 48 pixels.
    QPixmap image((size * dpr).toSize());
    image.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, which would show around the rounded corners.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // drag takes it.
        QPainter painter(&image);
        paintRoundedCard(painter, QRectF(QPointF(), size), 6, palette().color(QPalette::Window),
            withOpacity(boardPrimary(palette()), 0.05));
        painter.setPen(boardPrimary(palette()));
        painter.setFont(font);
        painter.drawText(QRectF(QPointF(), size), Qt::AlignCenter, title);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData());
    drag->setPixmap(image);
    // Runs its own event loop until the drag ends. The board can refresh in the meantime and
    // retire this very card, so nothing after this call may use its members.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void TaskBoardCard::mousePressEvent(QMouseEvent* event)
{
    // A press only notes where it happened; whether it becomes a click or a drag is decided by the
    // move and release handlers.
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position().toPoint();
}

void TaskBoardCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return;
    // Small jitters do not start a drag. With a drag distance of 10, a move of 6 across and 5 down
    // counts as 11 and does.
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before the drag starts, so that a release afterwards is not taken for a click.
    m_pressedAt.reset();
    startDrag();
}

void TaskBoardCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressedAt && event->button() == Qt::LeftButton;
    m_pressedAt.reset();
    // Letting go outside the card calls the click off.
    if (clicked && rect().contains(event->position().toPoint()))
        m_board.select(m_shown.task.id);
}

void TaskBoardCard::contextMenuEvent(QContextMenuEvent* event)
{
    m_board.openCardMenu(m_shown.task.id, event->globalPos());
}

// ---- Column ---------------------------------------------------------------------

namespace {

// The column's header: status symbol, title and count.
class ColumnHeader : public QWidget {
public:
    // The count label is handed back through the reference, so the column can keep the pointer and
    // update the number in show().
    ColumnHeader(TaskStatus status, QWidget* parent, TaskText*& count)
        : QWidget(parent)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(5);
        line->addWidget(new TaskSymbol(
            symbol(status), 10, [status](const QPalette& palette) { return taskStatusColor(status, palette); }, this));
        auto* title = new TaskText(
            label(status), systemFont(11.5, QFont::DemiBold),
            [](const QPalette& palette) { return boardPrimary(palette); }, this);
        title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(title);
        count = new TaskText(
            QStringLiteral("0"), monospacedFont(10, QFont::Medium),
            [](const QPalette& palette) { return taskMutedColor(palette); }, this);
        count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(count);
        line->addStretch(1);
    }
};

} // namespace

TaskBoardColumn::TaskBoardColumn(TaskBoardView& board, TaskStatus status, QWidget* parent)
    : QWidget(parent)
    , m_board(board)
    , m_status(status)
{
    // Without this Qt sends the column none of the drag and drop events handled below.
    setAcceptDrops(true);
    setFixedWidth(columnContentWidth + 2 * columnInset);
    setAccessibleName(label(status));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(columnInset, columnInset, columnInset, columnInset);
    column->setSpacing(8);
    column->addWidget(new ColumnHeader(status, this, m_count));
    m_cardBox = new QWidget;
    auto* boxLayout = new QVBoxLayout(m_cardBox);
    boxLayout->setContentsMargins(2, 2, 2, 2);
    boxLayout->setSpacing(0);
    // The cards get a container of their own, apart from the empty text and the stretch, so a
    // card's index in m_cardLayout can equal its place in m_order.
    auto* cards = new QWidget(m_cardBox);
    m_cardLayout = new QVBoxLayout(cards);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(6);
    boxLayout->addWidget(cards);
    m_empty = new TaskText(
        QStringLiteral("Nothing here"), systemFont(10.5),
        [](const QPalette& palette) { return taskMutedColor(palette); }, m_cardBox);
    m_empty->setContentsMargins(0, 14, 0, 14);
    m_empty->setFixedHeight(m_empty->sizeHint().height() + 28);
    auto* emptyLine = new QHBoxLayout;
    emptyLine->addStretch(1);
    emptyLine->addWidget(m_empty);
    emptyLine->addStretch(1);
    boxLayout->addLayout(emptyLine);
    boxLayout->addStretch(1);
    column->addWidget(bareScrollArea(m_cardBox, this), 1);
}

bool TaskBoardColumn::isDropTarget() const
{
    // With no drop target the optional is empty and compares unequal to every status.
    return m_board.dropTarget() == m_status;
}

QList<TaskBoardCard*> TaskBoardColumn::cards() const
{
    QList<TaskBoardCard*> cards;
    for (const QString& id : m_order)
        cards << m_cards.value(id);
    return cards;
}

// Brings the column in line with the given list while keeping the widget of each task that stays,
// so a card survives changes to its content and order. Tasks that moved to another status lose
// their card here and get a new one in that column.
void TaskBoardColumn::show(const std::vector<TaskBoardCard::Shown>& shown)
{
    QStringList order;
    for (const TaskBoardCard::Shown& card : shown) {
        // For a repeated id the first entry wins; the later one gets no card and is not counted.
        if (order.contains(card.task.id))
            continue;
        order << card.task.id;
        // Looking up an unknown id inserts a null pointer, and the reference lets the new card be
        // stored straight into that slot.
        TaskBoardCard*& widget = m_cards[card.task.id];
        if (!widget)
            widget = new TaskBoardCard(m_board, m_cardLayout->parentWidget());
        widget->show(card);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        retireWidget(it.value()); // a drag may be running from it
        it = m_cards.erase(it);
    }
    if (order != m_order) {
        // All cards are taken out first, so that inserting at 0, 1, 2 and so on gives exactly the
        // new order. New cards join the layout here too, since a new id always changes the order.
        for (const QString& id : order)
            m_cardLayout->removeWidget(m_cards.value(id));
        for (int index = 0; index < order.size(); ++index)
            m_cardLayout->insertWidget(index, m_cards.value(order[index]));
        m_order = order;
    }
    m_count->setText(QString::number(order.size()));
    m_empty->setVisible(order.isEmpty());
}

void TaskBoardColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor tint = systemColor(m_board.tint(), palette());
    const QColor primary = boardPrimary(palette());
    const bool target = isDropTarget();
    paintRoundedCard(painter, QRectF(rect()), 12, target ? withOpacity(tint, 0.10) : withOpacity(primary, 0.05),
        target ? withOpacity(tint, 0.5) : withOpacity(primary, 0.05));
}

void TaskBoardColumn::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is welcome at this point; whether it names tasks is worked out only on the drop.
    if (!event->mimeData()->hasText())
        return;
    event->acceptProposedAction();
    m_board.setDropTarget(m_status);
}

void TaskBoardColumn::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TaskBoardColumn::dragLeaveEvent(QDragLeaveEvent*)
{
    // Names its own status, so that a late leave does not clear the highlight of a column the drag
    // has already entered.
    m_board.leaveDropTarget(m_status);
}

void TaskBoardColumn::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->text();
    const TaskStatus status = m_status;
    TaskBoardView& board = m_board;
    // A drop is not followed by a leave event, so the highlight has to be cleared here.
    board.setDropTarget(std::nullopt);
    // Accepted whenever something came, whether or not it named a task.
    if (!droppedTaskIDs(text).isEmpty())
        event->acceptProposedAction();
    // Comes last because it may change the plan and so refresh the whole board; by now the event
    // is answered and the column's members are no longer needed.
    dropTasks(board.store(), text, status);
}

// ---- Popover --------------------------------------------------------------------

TaskDetailPopover::TaskDetailPopover(TaskDetailView* detail, QWidget* anchor, std::function<void()> onDismiss)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_detail(detail)
    , m_onDismiss(std::move(onDismiss))
{
    // The popover deletes itself once closed, so whoever closes it must also let go of its
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // The popover is the detail's frame: it draws no second one inside.
    detail->setFramed(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(detail);
    column->addStretch(1);
    QScrollArea* scroll = bareScrollArea(content, this);
    scroll->setFixedSize(330, 420);
    auto* layout = new QVBoxLayout(this);
    // Keeps the scroll area off the border that paintEvent() draws along the edge.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(scroll);
}

void TaskDetailPopover::present(QWidget* anchor)
{
    // The size has to be settled first, as the placement below depends on width().
    adjustSize();
    const QRect card(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QPoint at(card.right() + 8, card.top() - 12);
    // Beside the card inside the window: on its left when the right has no room, else shifted in.
    const QRect room = popoverRoom(*anchor);
    // For a card from x 400 to 643, the popover starts at 651 and, being 332 wide, needs room up
    // to 983. If the room ends at 900, it goes to 400 - 332 - 8 = 60 instead.
    if (at.x() + width() > room.right() + 1)
        at.setX(card.left() - width() - 8);
    move(keptInside(QRect(at, size()), room));
    QFrame::show();
}

// Closes without reporting a dismissal. The callback has to go first, because close() leads to
// hideEvent(), which would call it.
void TaskDetailPopover::retire()
{
    m_onDismiss = nullptr;
    close();
}

void TaskDetailPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedCard(
        painter, QRectF(rect()), 10, palette().color(QPalette::Window), withOpacity(boardPrimary(palette()), 0.12));
}

void TaskDetailPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close(); // a dismissal, as a click outside is
        return;
    }
    QFrame::keyPressEvent(event);
}

void TaskDetailPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Moved into a local before the call, for two reasons: it runs at most once, and it stays
    // alive while running even if clearing the selection leads back to retire(), which empties the
    // member.
    if (auto dismiss = std::exchange(m_onDismiss, nullptr))
        dismiss();
}

// ---- Board ----------------------------------------------------------------------

TaskBoardView::TaskBoardView(TaskStore& store, TintColor tint, bool hidesDone, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_tint(tint)
    , m_hidesDone(hidesDone)
    , m_actions(std::move(actions))
{
    // Has to be settled before the first refresh(), which reads the selection.
    m_actions.selection = m_actions.selection.orStore(store);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // Columns are made for every status, finished ones included, whatever m_hidesDone says;
    // refresh() then only shows or hides them.
    for (TaskStatus status : taskBoardColumns(false)) {
        auto* column = new TaskBoardColumn(*this, status, content);
        m_columns.push_back(column);
        row->addWidget(column);
    }
    row->addStretch(1);
    QScrollArea* scroll = bareScrollArea(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    connect(&store, &TaskStore::planChanged, this, &TaskBoardView::refresh);
    connect(&store, &TaskStore::selectedTaskIDChanged, this, &TaskBoardView::refresh);
    refresh();
}

TaskBoardView::~TaskBoardView()
{
    // Closing with the board is no dismissal by the person.
    if (m_popover)
        m_popover->retire();
}

// placePopover() opens nothing while the board is not visible, so a selection made in that time
// gets its popover here.
void TaskBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placePopover();
}

void TaskBoardView::setHidesDone(bool hidesDone)
{
    if (hidesDone == m_hidesDone)
        return;
    m_hidesDone = hidesDone;
    refresh();
}

void TaskBoardView::setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion)
{
    if (taskIDs == m_meetHighlighted && label == m_meetLabel && reduceMotion == m_meetReduceMotion)
        return;
    m_meetHighlighted = taskIDs;
    m_meetLabel = label;
    m_meetReduceMotion = reduceMotion;
    refresh();
}

void TaskBoardView::setDropTarget(std::optional<TaskStatus> target)
{
    if (target == m_dropTarget)
        return;
    m_dropTarget = target;
    // Every column repaints, since the old target loses its highlight as the new one gains it.
    for (TaskBoardColumn* column : m_columns)
        column->update();
}

void TaskBoardView::leaveDropTarget(TaskStatus status)
{
    if (m_dropTarget == status)
        setDropTarget(std::nullopt);
}

QList<TaskBoardColumn*> TaskBoardView::columns() const
{
    QList<TaskBoardColumn*> shown;
    // isHidden() tells whether the column itself was hidden, so the answer is also right before
    // the board is on screen, when isVisible() would be false for all.
    for (TaskBoardColumn* column : m_columns)
        if (!column->isHidden())
            shown << column;
    return shown;
}

TaskBoardColumn* TaskBoardView::column(TaskStatus status) const
{
    for (TaskBoardColumn* column : m_columns)
        if (column->status() == status)
            return column;
    return nullptr;
}

// Null for a task without a card in a shown column, which is how placePopover() learns that there
// is nothing to anchor to.
TaskBoardCard* TaskBoardView::card(const QString& taskID) const
{
    for (TaskBoardColumn* column : m_columns)
        if (TaskBoardCard* found = column->card(taskID); found && !column->isHidden())
            return found;
    return nullptr;
}

void TaskBoardView::select(const QString& taskID)
{
    m_actions.selection.set(taskID);
}

void TaskBoardView::refresh()
{
    const TaskPlan& plan = m_store.plan();
    const std::optional<QString> selected = m_actions.selection.get();
    const std::vector<TaskStatus> shown = taskBoardColumns(m_hidesDone);
    for (TaskBoardColumn* column : m_columns) {
        const bool visible = std::find(shown.begin(), shown.end(), column->status()) != shown.end();
        column->setVisible(visible);
        // Stays empty for a hidden column, so its cards are retired instead of kept unseen.
        std::vector<TaskBoardCard::Shown> cards;
        if (visible)
            for (const ProjectTask& task : plan.tasks(column->status())) {
                // Remains empty when the task belongs to no phase that can be found.
                QString phaseTitle;
                if (const std::optional<QString> phaseID = plan.phaseID(task.id))
                    if (const std::optional<int> index = plan.phaseIndex(*phaseID))
                        phaseTitle = plan.phases[size_t(*index)].title;
                cards.push_back({ task, phaseTitle, plan.unmetDependencies(task), m_meetHighlighted.contains(task.id),
                    m_meetLabel, selected == task.id, m_meetReduceMotion });
            }
        column->show(cards);
    }
    placePopover();
}

// Makes the popover match the selection: closes one whose task changed or lost its card, updates
// one that still fits, or opens a new one. Closing comes before the visibility check, so a stale
// popover goes even while the board is hidden.
void TaskBoardView::placePopover()
{
    const std::optional<QString> selected = m_actions.selection.get();
    const std::optional<ProjectTask> task = selected ? m_store.plan().task(*selected) : std::nullopt;
    TaskBoardCard* anchor = task ? card(task->id) : nullptr;
    if (m_popover && (!anchor || m_popover->detail()->taskID() != task->id)) {
        m_popover->retire();
        m_popover = nullptr;
    }
    if (!anchor || !isVisible())
        return;
    if (m_popover) {
        // Refilled in place, so an edit to the task does not close and reopen the popover.
        m_popover->detail()->setTask(*task);
        return;
    }
    const QString taskID = task->id;
    TaskDetailView::Actions actions;
    actions.openFile = m_actions.openFile;
    // Captures the id, not the task, and looks it up when used: the plan may have changed since
    // the popover opened, or the task may be gone.
    actions.breakDown = [this, taskID] {
        if (const std::optional<ProjectTask> current = m_store.plan().task(taskID); current && m_actions.breakDown)
            m_actions.breakDown(*current);
    };
    actions.remove = [this, taskID] {
        // Cleared before the removal, so the selection never names a task that no longer exists.
        m_actions.selection.set(std::nullopt);
        m_store.removeTask(taskID);
    };
    auto* detail = new TaskDetailView(m_store, *task, m_tint, actions);
    // The callback clears the selection only if it still names this task; one made for another
    // card in the meantime is kept.
    m_popover = new TaskDetailPopover(detail, this, [this, taskID] {
        // Dismissed by a click outside: the card is no longer selected.
        if (m_actions.selection.get() == taskID)
            m_actions.selection.set(std::nullopt);
    });
    m_popover->present(anchor);
}

QMenu* TaskBoardView::openCardMenu(const QString& taskID, const QPoint& globalPos)
{
    QMenu* menu = TaskPaint::popupMenu();
    QMenu* move = menu->addMenu(QStringLiteral("Move to Phase"));
    // The phase's id is copied into the action, because the loop's reference points into a plan
    // that can change while the menu is open.
    for (const TaskPhase& phase : m_store.plan().phases)
        move->addAction(
            menuTitle(phase.title), this, [this, taskID, phaseID = phase.id] { m_store.moveTask(taskID, phaseID); });
    menu->addAction(
        TaskPaint::menuIcon(QStringLiteral("sparkle"), palette()), QStringLiteral("Break Down"), this, [this, taskID] {
            if (const std::optional<ProjectTask> task = m_store.plan().task(taskID); task && m_actions.breakDown)
                m_actions.breakDown(*task);
        });
    menu->addSeparator();
    // The selection is left alone here: after the removal placePopover() finds no such task and
    // closes its popover.
    menu->addAction(QStringLiteral("Delete"), this, [this, taskID] { m_store.removeTask(taskID); });
    // Returns at once with the menu still open, so the actions run later and find their task by
    // id.
    menu->popup(globalPos);
    return menu;
}

} // namespace mirovanti
