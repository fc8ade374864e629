/*
 * Draws and runs the small controls that task views are built from: chips, a progress bar, a
 * status button, value menus and an inline text field. Chips, symbols and menus go through the
 * TaskPaint functions, so a chip measures and paints the same in a widget of its own as on another
 * surface. Setters store a value and ask for a repaint. What the user does goes out through
 * callbacks, or through a text binding for the field, and the owner then sets the new value. Most
 * colours are functions of a palette, resolved while painting.
 */
#include "app/Views/TaskViews/TaskComponents.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal chipSymbolSize = 8;
constexpr qreal chipGap = 3;
constexpr qreal chipPadX = 5;
constexpr qreal chipPadY = 1.5;
constexpr qreal chipsGap = 4;

// Built on first use, since a QFont should not be made before the application object exists, and
// shared by measuring and painting so that the two agree.
const QFont& chipFont()
{
    static const QFont font = systemFont(9.5, QFont::Medium);
    return font;
}

const QFont& pillFont()
{
    static const QFont font = systemFont(10.5, QFont::Medium);
    return font;
}

// Every status or priority, in menu order.
const std::vector<TaskStatus>& allStatuses()
{
    // The position in this list is the choice index in TaskStatusMenu. A status left out would
    // make setStatus compute an index one past the last choice, which setValue then uses
    // unchecked.
    static const std::vector<TaskStatus> statuses { TaskStatus::todo, TaskStatus::doing, TaskStatus::blocked,
        TaskStatus::done };
    return statuses;
}

const std::vector<TaskPriority>& allPriorities()
{
    static const std::vector<TaskPriority> priorities { TaskPriority::low, TaskPriority::normal, TaskPriority::high };
    return priorities;
}

} // namespace

namespace TaskPaint {

QSizeF chipSize(const QString& text)
{
    const QFontMetricsF metrics(chipFont());
    // The fixed part is 5 + 8 + 3 + 5 = 21, which is also the width of a chip with empty text. The
    // text's advance is rounded up so that the box is never narrower than what is drawn in it.
    return { chipPadX + chipSymbolSize + chipGap + std::ceil(metrics.horizontalAdvance(text)) + chipPadX,
        std::ceil(std::max(chipSymbolSize, metrics.height()) + 2 * chipPadY) };
}

QString chipTextFitting(const QString& text, qreal width)
{
    if (chipSize(text).width() <= width)
        return text;
    // Only the text gives way; the symbol and padding keep their 21. For a width of 60 and a text
    // 50 wide, the chip would need 71, so the text is elided to 60 - 21 = 39. Below 21 the room
    // for text is held at 0.
    return QFontMetricsF(chipFont())
        .elidedText(text, Qt::ElideRight, std::max<qreal>(0, width - chipSize(QString()).width()));
}

void paintChip(QPainter& painter, QPointF topLeft, const QString& symbolName, const QString& text, const QColor& tone,
    qreal devicePixelRatio)
{
    // The box follows the text as passed and nothing clips it, so a caller with limited room
    // passes text already cut by chipTextFitting.
    const QSizeF size = chipSize(text);
    const QRectF box(topLeft, size);
    // Callers paint several chips, or other things, with the same painter: its pen, brush, font
    // and hints must come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tone, 0.10));
    painter.drawRoundedRect(box, size.height() / 2, size.height() / 2);
    paintSymbol(painter, QRectF(box.left() + chipPadX, box.top(), chipSymbolSize, box.height()), symbolName,
        chipSymbolSize, tone, devicePixelRatio);
    painter.setPen(tone);
    painter.setFont(chipFont());
    const qreal textLeft = box.left() + chipPadX + chipSymbolSize + chipGap;
    // The text's rectangle takes in the right padding too, which leaves slack for rounding.
    painter.drawText(QRectF(textLeft, box.top(), box.right() - textLeft, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void paintSymbol(
    QPainter& painter, const QRectF& rect, const QString& name, qreal size, const QColor& color, qreal devicePixelRatio)
{
    const QPixmap pixmap = symbolPixmap(name, color, size, devicePixelRatio);
    if (pixmap.isNull())
        return;
    // Centred by the logical size. The pixmap's own width counts device pixels and would shift the
    // symbol on a scaled screen.
    painter.drawPixmap(QPointF(rect.center().x() - size / 2, rect.center().y() - size / 2), pixmap);
}

QIcon menuIcon(const QString& name, const QPalette& palette)
{
    // The colour is fixed when the icon is made. The menus here are rebuilt at each opening, so
    // they still follow a palette change.
    return QIcon(symbolPixmap(name, palette.color(QPalette::WindowText), 16, 2));
}

QMenu* popupMenu()
{
    auto* menu = new QMenu;
    // The menu has no parent and deletes itself once closed. Callers show it with popup() and must
    // not keep a plain pointer to it beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

} // namespace TaskPaint

// ---- Progress bar ---------------------------------------------------------------

TaskProgressBar::TaskProgressBar(int height, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal TaskProgressBar::fraction() const
{
    // A total of zero gives 0 instead of a division by zero, and a negative count is held at 0. A
    // count above the total passes through, 5 of 4 as 1.25, and is capped when painted.
    return m_total > 0 ? std::max(0.0, qreal(m_done) / m_total) : 0;
}

QColor TaskProgressBar::fillColor() const
{
    // Follows the counts, not the animated m_shown, so the bar turns green at once while it is
    // still growing. Zero of zero does not count as complete.
    if (m_total > 0 && m_done == m_total)
        return systemColor(TintColor::green, palette());
    return m_tint ? m_tint(palette()) : palette().color(QPalette::Highlight);
}

void TaskProgressBar::setTint(TaskColor tint)
{
    m_tint = std::move(tint);
    update();
}

void TaskProgressBar::setProgress(int done, int total)
{
    if (done == m_done && total == m_total)
        return;
    // Starts from what is on screen, which may be halfway through an earlier change, so the bar
    // does not jump. Going from 1 of 4 to 2 of 4 at rest runs from 0.25 to 0.5.
    const qreal from = m_shown;
    m_done = done;
    m_total = total;
    if (!isVisible() || reduceMotion()) {
        m_shown = fraction();
        update();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(200);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_shown = value.toReal();
            update();
        });
    }
    // start() does nothing on a running animation, so it is stopped first to run its full time
    // towards the new end.
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(fraction());
    m_animation->start();
}

QSize TaskProgressBar::sizeHint() const
{
    return { 56, height() };
}

void TaskProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
    painter.drawRoundedRect(track, radius, radius);
    if (m_shown <= 0)
        return;
    painter.setBrush(fillColor());
    painter.drawRoundedRect(
        QRectF(track.left(), track.top(), track.width() * std::min(m_shown, 1.0), track.height()), radius, radius);
}

// ---- Chips ----------------------------------------------------------------------

TaskSelection TaskSelection::orStore(TaskStore& store) const
{
    // Both functions are needed. With only one given, the store's pair replaces it whole, so that
    // reading and writing never go to different places. The fallback holds the store by reference,
    // so the store must outlive it.
    if (get && set)
        return *this;
    return {[&store] { return store.selectedTaskID(); },
        [&store](const std::optional<QString>& taskID) { store.setSelectedTaskID(taskID); }};
}

TaskChip::TaskChip(TaskChipSpec spec, TaskColor tint, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
    , m_tint(std::move(tint))
    , m_shown(m_spec.text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TaskChip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A chip narrower than its text elides it; its host's tooltip holds the whole text.
    m_shown = TaskPaint::chipTextFitting(m_spec.text, width());
}

QSize TaskChip::sizeHint() const
{
    // Measures the whole text, not the elided m_shown, so a squeezed chip still asks for its full
    // width and can grow back. The size is already in whole numbers, so toSize() loses nothing.
    return TaskPaint::chipSize(m_spec.text).toSize();
}

void TaskChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor tint = m_tint ? m_tint(palette()) : palette().color(QPalette::Highlight);
    TaskPaint::paintChip(painter, { 0, 0 }, m_spec.symbol, m_shown, taskToneColor(m_spec.tone, palette(), tint),
        devicePixelRatioF());
}

TaskChips::TaskChips(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TaskChips::setTask(const ProjectTask& task, const QStringList& unmetDependencies)
{
    std::vector<TaskChipSpec> chips = taskChipSpecs(task, unmetDependencies);
    // Compares the derived chips, not the task: a task change that no chip shows costs no new
    // layout or repaint.
    if (chips == m_chips)
        return;
    m_chips = std::move(chips);
    updateGeometry();
    update();
}

qreal TaskChips::width(const std::vector<TaskChipSpec>& chips)
{
    qreal width = 0;
    for (const TaskChipSpec& chip : chips)
        width += TaskPaint::chipSize(chip.text).width() + chipsGap;
    // Each chip added a gap, so the one after the last comes off: chips of 50 and 30 give 50 + 4 +
    // 30 + 4 - 4 = 84. Without the empty case, no chips would give -4.
    return chips.empty() ? 0 : width - chipsGap;
}

void TaskChips::paint(QPainter& painter, QPointF topLeft, const std::vector<TaskChipSpec>& chips,
    const QPalette& palette, qreal devicePixelRatio)
{
    for (const TaskChipSpec& chip : chips) {
        TaskPaint::paintChip(
            painter, topLeft, chip.symbol, chip.text, taskToneColor(chip.tone, palette, {}), devicePixelRatio);
        // The same step as in width(), so a painted row ends where it was measured to end.
        topLeft.rx() += TaskPaint::chipSize(chip.text).width() + chipsGap;
    }
}

QSize TaskChips::sizeHint() const
{
    if (m_chips.empty())
        return { 0, 0 };
    // A chip's height depends on the font alone, so empty text serves to measure the row.
    return { int(std::ceil(width(m_chips))), int(TaskPaint::chipSize(QString()).height()) };
}

void TaskChips::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, { 0, 0 }, m_chips, palette(), devicePixelRatioF());
}

// ---- Status button --------------------------------------------------------------

TaskStatusButton::TaskStatusButton(
    int size, std::function<void()> onAdvance, std::function<void(TaskStatus)> onSet, QWidget* parent)
    : PlainButton(parent)
    , m_size(size)
    , m_onSet(std::move(onSet))
{
    // The extra 9 widens the area to click around the centred symbol: a size of 14 gives a 23 by
    // 23 button.
    setFixedSize(size + 9, size + 9);
    // The button does not change its own status on a click; its owner answers with setStatus.
    connect(this, &QAbstractButton::clicked, this, [advance = std::move(onAdvance)] {
        if (advance)
            advance();
    });
    setStatus(TaskStatus::todo);
}

void TaskStatusButton::setStatus(TaskStatus status)
{
    m_status = status;
    setToolTip(label(status) + QStringLiteral(" \u2014 click to advance"));
    setAccessibleName(label(status));
    update();
}

QSize TaskStatusButton::sizeHint() const
{
    return { m_size + 9, m_size + 9 };
}

void TaskStatusButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TaskPaint::paintSymbol(
        painter, QRectF(rect()), symbol(m_status), m_size, taskStatusColor(m_status, palette()), devicePixelRatioF());
}

void TaskStatusButton::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = TaskPaint::popupMenu();
    // With the button as context object, an action chosen after the button is gone calls nothing.
    for (TaskStatus status : allStatuses())
        menu->addAction(TaskPaint::menuIcon(symbol(status), palette()), label(status), this, [this, status] {
            if (m_onSet)
                m_onSet(status);
        });
    menu->popup(event->globalPos());
}

// ---- Status and priority menus --------------------------------------------------

TaskValueMenu::TaskValueMenu(std::vector<Choice> choices, std::function<void(int)> onChoose, QWidget* parent)
    : PlainButton(parent)
    , m_choices(std::move(choices))
    , m_onChoose(std::move(onChoose))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

void TaskValueMenu::setValue(int index, TaskColor color, TaskColor fill)
{
    m_index = index;
    m_color = std::move(color);
    m_fill = std::move(fill);
    // The index must lie within m_choices, as it is unchecked here and in paintEvent. The title
    // becomes the button's text, which sizeHint measures, hence the updateGeometry below.
    // m_onChoose is not called, so setting a value cannot echo back to the owner.
    setText(m_choices[size_t(index)].title);
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize TaskValueMenu::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    // Padding 7, symbol 9, gap 4, text, padding 7. paintEvent places the symbol and text by the
    // same numbers, so they must change together.
    return { int(std::ceil(7 + 9 + 4 + metrics.horizontalAdvance(text()) + 7)), int(std::ceil(metrics.height() + 6)) };
}

QMenu* TaskValueMenu::openMenu()
{
    QMenu* menu = TaskPaint::popupMenu();
    // Each action reports its index only; the shown value stays until the owner calls setValue.
    // m_onChoose is called without a check and must be set.
    for (int index = 0; index < int(m_choices.size()); ++index)
        menu->addAction(TaskPaint::menuIcon(m_choices[size_t(index)].symbol, palette()), m_choices[size_t(index)].title,
            this, [this, index] { m_onChoose(index); });
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
    return menu;
}

void TaskValueMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill ? m_fill(palette()) : QColor());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor color = m_color ? m_color(palette()) : palette().color(QPalette::WindowText);
    TaskPaint::paintSymbol(
        painter, QRectF(7, 0, 9, box.height()), m_choices[size_t(m_index)].symbol, 9, color, devicePixelRatioF());
    painter.setPen(color);
    painter.setFont(pillFont());
    painter.drawText(box.adjusted(7 + 9 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

namespace {

std::vector<TaskValueMenu::Choice> statusChoices()
{
    std::vector<TaskValueMenu::Choice> choices;
    for (TaskStatus status : allStatuses())
        choices.push_back({ symbol(status), label(status) });
    return choices;
}

std::vector<TaskValueMenu::Choice> priorityChoices()
{
    std::vector<TaskValueMenu::Choice> choices;
    for (TaskPriority priority : allPriorities())
        choices.push_back({ symbol(priority), label(priority) });
    return choices;
}

} // namespace

// The choices are built in allStatuses() order, so an index leads straight back to its status:
// choosing index 2 calls onSet with blocked.
TaskStatusMenu::TaskStatusMenu(std::function<void(TaskStatus)> onSet, QWidget* parent)
    : TaskValueMenu(
        statusChoices(), [onSet](int index) { onSet(allStatuses()[size_t(index)]); }, parent)
{
    setStatus(TaskStatus::todo);
}

void TaskStatusMenu::setStatus(TaskStatus status)
{
    const int index = int(std::find(allStatuses().begin(), allStatuses().end(), status) - allStatuses().begin());
    // The colours capture the status, not a finished colour, so a palette change shows at the next
    // repaint.
    setValue(
        index, [status](const QPalette& palette) { return taskStatusColor(status, palette); },
        [status](const QPalette& palette) { return withOpacity(taskStatusColor(status, palette), 0.12); });
}

TaskPriorityMenu::TaskPriorityMenu(std::function<void(TaskPriority)> onSet, QWidget* parent)
    : TaskValueMenu(
        priorityChoices(), [onSet](int index) { onSet(allPriorities()[size_t(index)]); }, parent)
{
    setPriority(TaskPriority::normal);
}

void TaskPriorityMenu::setPriority(TaskPriority priority)
{
    const int index
        = int(std::find(allPriorities().begin(), allPriorities().end(), priority) - allPriorities().begin());
    // The fill is the same faint tone for each priority; only the symbol and text carry the
    // priority's colour.
    setValue(
        index, [priority](const QPalette& palette) { return taskPriorityColor(priority, palette); },
        [](const QPalette& palette) { return withOpacity(labelColor(LabelLevel::primary, palette), 0.05); });
}

// ---- Inline field ---------------------------------------------------------------

TaskInlineField::TaskInlineField(const QString& placeholder, const QFont& font, TaskColor color, QWidget* parent)
    : QLineEdit(parent)
    , m_color(std::move(color))
{
    setFrame(false);
    setFont(font);
    setPlaceholderText(placeholder);
    setTextMargins(5, 2, 5, 2);
    applyColors();
    // textEdited comes only from the user's editing, not from setText, so text shown by refresh()
    // is not written back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_binding.set)
            return;
        m_binding.set(text);
        // Asked right after the write, while the answer still concerns this text. A refusal sets
        // m_unsaved, which keeps refresh() from replacing what was typed.
        const std::optional<QString> refused = m_binding.refusal ? m_binding.refusal() : std::nullopt;
        m_unsaved = bool(refused);
        if (refused)
            setToolTip(QStringLiteral("Not saved: ") + *refused);
    });
}

void TaskInlineField::bind(TaskStore::TextBinding binding)
{
    m_binding = std::move(binding);
    // Text the former binding refused must not be written into the new one.
    m_unsaved = false;
    refresh();
}

void TaskInlineField::refresh()
{
    if (!m_binding.get)
        return;
    if (m_unsaved) {
        if (m_binding.refusal && m_binding.refusal())
            return; // kept as typed until the binding takes it
        m_unsaved = false;
        // The refusal has been lifted, so the typed text is offered again before the stored one is
        // read below.
        m_binding.set(text());
    }
    const QString stored = m_binding.get();
    // A real outside change differs both from the last value read and from what is typed. With
    // "Buy milk" stored and "Buy milk " in the field, nothing changed elsewhere, so a focused
    // field keeps its trailing space and cursor while the user types on.
    const bool changedElsewhere = stored != m_lastStored && stored != text().trimmed();
    m_lastStored = stored;
    if (hasFocus() && !changedElsewhere)
        return;
    // A line edit lays out all of its text: a longer one (a file edited by
    // hand) shows cut, and read-only.
    const QString shown = shownTaskText(stored, 2000);
    const bool whole = shown.size() == stored.size() && shown == stored;
    // Editing a cut text would write the cut version over the longer one in the store.
    setReadOnly(!whole);
    setToolTip(whole ? QString() : tooLongToEdit(stored.size()));
    showBoundText(*this, shown);
}

void TaskInlineField::setIdealWidth(int width)
{
    if (width == m_idealWidth)
        return;
    m_idealWidth = width;
    // A negative width means no ideal width: the limit is lifted and sizeHint falls back to the
    // line edit's own.
    setMaximumWidth(width < 0 ? QWIDGETSIZE_MAX : width);
    updateGeometry();
}

QSize TaskInlineField::sizeHint() const
{
    const QSize hint = QLineEdit::sizeHint();
    return m_idealWidth < 0 ? hint : QSize(m_idealWidth, hint.height());
}

void showBoundText(QLineEdit& field, const QString& text)
{
    // setText moves the cursor to the end and clears the undo history, so equal text is left
    // alone.
    if (field.text() == text)
        return;
    const int cursor = field.cursorPosition();
    field.setText(text);
    // Keeps the cursor's place as far as the new text reaches: from 10 it goes to 6 in a text of
    // six characters.
    field.setCursorPosition(std::min(cursor, int(text.size())));
}

void TaskInlineField::paintEvent(QPaintEvent* event)
{
    // Painted before the base class, so that the text and cursor land on top of the box.
    if (hasFocus()) {
        QPainter painter(this);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        paintRoundedCard(painter, QRectF(rect()), 4, withOpacity(primary, 0.05), withOpacity(primary, 0.16));
    }
    QLineEdit::paintEvent(event);
}

void TaskInlineField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    update();
    Q_EMIT focusChanged(true);
}

void TaskInlineField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The field has lost focus by now, so refresh() no longer holds back for typing. It runs
    // before focusChanged, so listeners find the field already settled.
    refresh(); // what was typed shows as it was stored
    update();
    Q_EMIT focusChanged(false);
}

void TaskInlineField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // setPalette in applyColors raises this same event; m_applying keeps it from calling itself
    // again.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColors();
}

void TaskInlineField::applyColors()
{
    // The field's own box is drawn only while focused: the line edit's base stays clear.
    m_applying = true;
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    // Resolved from the application's palette, because the field's own already carries the colours
    // set here.
    if (m_color)
        colors.setColor(QPalette::Text, m_color(QApplication::palette()));
    colors.setColor(QPalette::PlaceholderText, taskMutedColor(QApplication::palette()));
    setPalette(colors);
    m_applying = false;
}

} // namespace mirovanti
