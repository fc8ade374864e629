/*
 * Builds and runs the panel that shows one task and edits it in place. The view keeps its own copy
 * of the task for the menus, id and rows, while title, estimate and description are read from the
 * store through bindings. Edits go straight to the store and do not touch the copy. They come back
 * by two paths: planChanged leads to refreshLive, which rereads the bound texts and the dependency
 * chips, and setTask replaces the copy and rebuilds only the lists that differ. Breaking down,
 * deleting and opening files are handed to the callbacks in the actions.
 */
#include "app/Views/TaskViews/TaskDetailView.h"

#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskPresentation.h"
#include "app/Widgets/FlowRow.h"
#include "app/Widgets/LayoutClearing.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "core/Harness/HarnessText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

namespace mirovanti {

namespace {

// A file's chip as a chromeless button: as wide as the chip wants, and
// narrower, the name elided, when the row is.
class TaskFileButton : public PlainTextButton {
public:
    // The chip is drawn inside the button but must not take the mouse, or clicks on it would never
    // reach the button. Parenting it here also hands its ownership to the button, so callers may
    // pass a chip created without a parent.
    TaskFileButton(TaskChip* chip, QWidget* parent)
        : PlainTextButton(QString(), {}, false, parent)
        , m_chip(chip)
    {
        chip->setParent(this);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return m_chip->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // No layout holds the chip, so it has to be sized by hand. Its own resize handling then
        // elides the text when the row gave the button less than the size hint.
        PlainTextButton::resizeEvent(event);
        m_chip->resize(size());
    }

private:
    TaskChip* m_chip;
};

QColor detailPrimary(const QPalette& palette)
{
    return labelColor(LabelLevel::primary, palette);
}

// A field without chrome over the view's own shapes.
void makeBare(QWidget& field, const QFont& font)
{
    field.setFont(font);
    // Only the Base role of a copied palette is replaced, so text, placeholder and selection
    // colours stay as they were. Base must be transparent because the pill or box behind the field
    // paints the visible background.
    QPalette colors = field.palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(colors);
    field.setAutoFillBackground(false);
}

// The capsule behind the estimate field.
class EstimatePill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(detailPrimary(palette()), 0.05));
        // A radius of half the height gives round ends at any height: a pill 20 high gets a radius
        // of 10.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// The rounded box behind the description.
class DescriptionBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(detailPrimary(palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// A section's header: its symbol and its title in capitals, muted.
class SectionHeader : public QWidget {
public:
    // The title is put in capitals once, here, so the measured width, the drawn text, the
    // accessible name and title() all agree. Letter spacing is part of the font, so the metrics in
    // sizeHint already include it.
    SectionHeader(const QString& title, const QString& symbolName, QWidget* parent)
        : QWidget(parent)
        , m_title(title.toUpper())
        , m_symbol(symbolName)
    {
        QFont font = systemFont(9, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        setFont(font);
        setAccessibleName(m_title);
        setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString& title() const { return m_title; }
    QSize sizeHint() const override
    {
        // Symbol width 8.5, gap 4, then the text, rounded up: a title 60.2 wide asks for 72.7, so
        // 73. paintEvent uses the same offset of 12.5 for the text, and the two must change
        // together or the title is clipped.
        return { int(std::ceil(8.5 + 4 + QFontMetricsF(font()).horizontalAdvance(m_title))), height() };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor muted = taskMutedColor(palette());
        TaskPaint::paintSymbol(painter, QRectF(0, 0, 8.5, height()), m_symbol, 8.5, muted, devicePixelRatioF());
        painter.setPen(muted);
        painter.drawText(QRectF(rect()).adjusted(8.5 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
    QString m_symbol;
};

TaskColor mutedColor()
{
    return [](const QPalette& palette) { return taskMutedColor(palette); };
}

QLineEdit* bareLineEdit(const QString& placeholder, const QFont& font, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setTextMargins(0, 0, 0, 0);
    makeBare(*field, font);
    return field;
}

} // namespace

// Sets the keyboard on the title of the visible detail showing this task and selects its text.
// Only the id is captured and the view is looked up when the timer fires, so a view destroyed in
// between leaves no dangling pointer. All widgets are searched because the detail may sit in
// another window. The first match wins, and without one nothing happens.
void TaskDetailView::focusTitleSoon(const QString& taskID)
{
    // After the host has built the detail, in its pane or in a popover of its own.
    QTimer::singleShot(0, qApp, [taskID] {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* detail = qobject_cast<TaskDetailView*>(widget);
                detail && detail->taskID() == taskID && detail->isVisible()) {
                detail->m_title->setFocus(Qt::OtherFocusReason);
                detail->m_title->selectAll();
                return;
            }
    });
}

// Builds the widgets from top to bottom, connects them, then fills them. The task is copied but
// the store is kept by reference, so the store must outlive the view. The tint is captured by
// value because the colour functions are called long after the constructor has returned.
TaskDetailView::TaskDetailView(
    TaskStore& store, const ProjectTask& task, TintColor tint, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_task(task)
    , m_tint(tint)
    , m_actions(std::move(actions))
{
    const TaskColor tintColor = [tint](const QPalette& palette) { return systemColor(tint, palette); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 11, 12, 11);
    column->setSpacing(10);

    m_title = new TaskInlineField(QStringLiteral("Task"), systemFont(12.5, QFont::DemiBold), detailPrimary, this);
    m_title->setObjectName(QStringLiteral("taskTitle"));
    m_title->bind(store.binding(task.id, &ProjectTask::title, {}));
    column->addWidget(m_title);

    // Status, priority and estimate.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    m_statusMenu = new TaskStatusMenu([this](TaskStatus status) { m_store.setStatus(status, m_task.id); }, this);
    m_priorityMenu = new TaskPriorityMenu(
        [this](TaskPriority priority) {
            // The closure changes a single field of the stored task, so other fields changed
            // meanwhile are not overwritten from this view's copy. The copy itself gets the new
            // priority only through setTask.
            m_store.update(m_task.id, [priority](ProjectTask& edited) { edited.priority = priority; });
        },
        this);
    auto* pill = new EstimatePill(this);
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(7, 3, 7, 3);
    pillRow->setSpacing(3);
    pillRow->addWidget(new TaskSymbol(QStringLiteral("clock"), 9, mutedColor(), pill), 0, Qt::AlignVCenter);
    m_estimate = bareLineEdit(QStringLiteral("estimate"), systemFont(10.5), pill);
    m_estimate->setObjectName(QStringLiteral("taskEstimate"));
    m_estimate->setFixedWidth(54);
    pillRow->addWidget(m_estimate);
    // textEdited fires for the user's typing but not for setText, so showing a stored estimate
    // never writes it back. The binding is made anew on each edit from the id the view holds at
    // that moment.
    connect(m_estimate, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_store.binding(m_task.id, &ProjectTask::estimate, {}).set(text); });
    controls->addWidget(m_statusMenu);
    controls->addWidget(m_priorityMenu);
    controls->addWidget(pill);
    controls->addStretch(1);
    column->addLayout(controls);

    // The description grows with its text from one to eight lines.
    auto* box = new DescriptionBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 7, 8, 7);
    m_description = new QPlainTextEdit(box);
    m_description->setObjectName(QStringLiteral("taskDescription"));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setPlaceholderText(QStringLiteral("What this is and how to approach it\u2026"));
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitDescription counts line heights plus 2 and nothing more, so a document margin would make
    // the text taller than the field and bring in scrolling.
    m_description->document()->setDocumentMargin(0);
    m_description->setTabChangesFocus(true);
    makeBare(*m_description, systemFont(11.5));
    // A QPlainTextEdit paints its text on a viewport widget, which needs its own background
    // switched off as well, or it would cover the rounded box.
    m_description->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(m_description);
    column->addWidget(box);
    // The height is fitted for every change, typed or set by code, but only typing may reach the
    // store. refreshDescription raises m_showingDescription around its setPlainText because
    // textChanged does not tell the two apart.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        fitDescription();
        if (!m_showingDescription)
            m_store.binding(m_task.id, &ProjectTask::detail, {}).set(m_description->toPlainText());
    });
    // Wrapping depends on the viewport's width, and a change of width emits no textChanged, so the
    // viewport's resize events are watched too.
    m_description->viewport()->installEventFilter(this);

    // What it waits on.
    m_dependencyChips = new FlowRow(4);
    m_dependencySection
        = makeSection(QStringLiteral("Waiting on"), QStringLiteral("arrow.triangle.branch"), m_dependencyChips);
    column->addWidget(m_dependencySection);

    // Steps, then the field that adds one.
    auto* steps = new QVBoxLayout;
    steps->setSpacing(3);
    m_stepRows = new QVBoxLayout;
    m_stepRows->setSpacing(3);
    steps->addLayout(m_stepRows);
    // makeAddField assigns m_stepField through its reference parameter, so this call has to come
    // before the connect below it.
    steps->addWidget(makeAddField(QStringLiteral("Add a step"), m_stepField));
    connect(m_stepField, &QLineEdit::returnPressed, this, [this] {
        m_store.addSubtask(m_stepField->text(), m_task.id);
        m_stepField->clear();
    });
    column->addWidget(makeSection(QStringLiteral("Steps"), QStringLiteral("checklist"), steps));

    // Checks ("done when"), then the field that adds one.
    auto* checks = new QVBoxLayout;
    checks->setSpacing(3);
    m_checkRows = new QVBoxLayout;
    m_checkRows->setSpacing(3);
    checks->addLayout(m_checkRows);
    checks->addWidget(makeAddField(QStringLiteral("Add a check"), m_checkField));
    connect(m_checkField, &QLineEdit::returnPressed, this, [this] {
        // The helper works on a local copy of the text. The field is rewritten only if that copy
        // came back different, so an entry left as it was keeps its cursor and selection.
        QString text = m_checkField->text();
        addTaskCheck(m_store, m_task.id, text);
        if (text != m_checkField->text())
            m_checkField->setText(text);
    });
    column->addWidget(makeSection(QStringLiteral("Done when"), QStringLiteral("checkmark.seal"), checks));

    m_fileChips = new FlowRow(4);
    m_fileSection = makeSection(QStringLiteral("Files"), QStringLiteral("doc.text"), m_fileChips);
    column->addWidget(m_fileSection);

    // Footer: break down, the id, delete.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* breakDown = new TaskCapsuleButton(QStringLiteral("sparkle"), QStringLiteral("Break down"), tintColor, this);
    breakDown->setObjectName(QStringLiteral("taskBreakDown"));
    breakDown->setToolTip(QStringLiteral("Ask the planner to break this task into steps"));
    // The callback is looked up at the click and may be unset, in which case the click does
    // nothing. The delete button below follows the same rule.
    connect(breakDown, &QAbstractButton::clicked, this, [this] {
        if (m_actions.breakDown)
            m_actions.breakDown();
    });
    m_idText = new TaskText(task.id, monospacedFont(9.5), mutedColor(), this);
    m_idText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* trash = new TaskSymbolButton(QStringLiteral("trash"), 10, mutedColor(), QSize(16, 16), this);
    trash->setObjectName(QStringLiteral("taskDelete"));
    trash->setToolTip(QStringLiteral("Delete this task"));
    trash->setAccessibleName(QStringLiteral("Delete this task"));
    connect(trash, &QAbstractButton::clicked, this, [this] {
        if (m_actions.remove)
            m_actions.remove();
    });
    footer->addWidget(breakDown);
    footer->addStretch(1);
    footer->addWidget(m_idText);
    footer->addWidget(trash);
    column->addLayout(footer);

    // planChanged also covers changes to other tasks, which matter here because the dependency
    // chips are worked out from the whole plan.
    connect(&store, &TaskStore::planChanged, this, &TaskDetailView::refreshLive);
    // A title kept while the board could not be read is written once it reads again.
    connect(&store, &TaskStore::loadErrorChanged, this, &TaskDetailView::refreshLive);
    // The first fill comes last because these functions use widgets made throughout the
    // constructor. With an empty detail refreshDescription returns early, so the description gets
    // its first fitted height from the viewport's resize event instead.
    m_statusMenu->setStatus(task.status);
    m_priorityMenu->setPriority(task.priority);
    refreshDescription();
    refreshEstimate();
    rebuildDependencies();
    rebuildSteps();
    rebuildChecks();
    rebuildFiles();
}

// Stacks a header over the given layout and records the section. Adding the layout hands it, and
// the widgets it manages, to the section, so hiding the section hides them all. m_sections keeps
// creation order, which is also the order on screen, and sectionTitles relies on that.
QWidget* TaskDetailView::makeSection(const QString& title, const QString& symbolName, QLayout* content)
{
    auto* section = new QWidget(this);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    stack->addWidget(new SectionHeader(title, symbolName, section));
    stack->addLayout(content);
    m_sections.push_back(section);
    return section;
}

QWidget* TaskDetailView::makeAddField(const QString& placeholder, QLineEdit*& field)
{
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(6);
    row->addWidget(new TaskSymbol(QStringLiteral("plus"), 8.5, mutedColor(), line), 0, Qt::AlignVCenter);
    field = bareLineEdit(placeholder, systemFont(11), line);
    row->addWidget(field, 1);
    return line;
}

// Lists the headers from top to bottom, in capitals. A section counts by its own hidden state, not
// by whether the window around it is on screen. With no dependencies and no files, a shown view
// gives STEPS and DONE WHEN.
QStringList TaskDetailView::sectionTitles() const
{
    QStringList titles;
    for (QWidget* section : m_sections)
        if (!section->isHidden())
            if (auto* header = section->findChild<SectionHeader*>())
                titles << header->title();
    return titles;
}

// Takes a new version of the task. The copy is replaced before anything is rebuilt, since the
// rebuild functions read m_task, and the old one is kept for comparing. Rows whose list is equal
// stay as they are: ticking a step rebuilds the step rows but leaves checks and file chips alone.
// Title, estimate and description are not set here, as they follow the store in refreshLive.
void TaskDetailView::setTask(const ProjectTask& task)
{
    const ProjectTask before = std::exchange(m_task, task);
    m_statusMenu->setStatus(task.status);
    m_priorityMenu->setPriority(task.priority);
    m_idText->setText(task.id);
    if (task.dependsOn != before.dependsOn)
        rebuildDependencies();
    if (task.subtasks != before.subtasks)
        rebuildSteps();
    if (task.acceptance != before.acceptance)
        rebuildChecks();
    if (task.files != before.files)
        rebuildFiles();
}

// Rereads what comes directly from the store. Steps, checks, files and both menus are left out
// because they are drawn from the view's copy, which changes only in setTask.
void TaskDetailView::refreshLive()
{
    m_title->refresh();
    refreshEstimate();
    refreshDescription();
    rebuildDependencies();
}

void TaskDetailView::refreshEstimate()
{
    // While the field has the keyboard and already shows the stored value, nothing is touched. An
    // estimate typed past the limit is therefore not cut or made read-only under the user's
    // cursor; that happens at a later refresh without focus.
    const QString stored = m_store.binding(m_task.id, &ProjectTask::estimate, {}).get();
    if (m_estimate->hasFocus() && m_estimate->text() == stored)
        return;
    // A line edit lays out all of its text: an estimate longer than an agent may write shows cut, and read-only.
    const QString estimate = text::cutForEliding(stored, Qt::ElideRight, ProjectTask::estimateLimit);
    const bool whole = estimate.size() == stored.size();
    m_estimate->setReadOnly(!whole);
    m_estimate->setToolTip(whole ? QString() : tooLongToEdit(stored.size()));
    showBoundText(*m_estimate, estimate);
}

void TaskDetailView::refreshDescription()
{
    const QString stored = m_store.binding(m_task.id, &ProjectTask::detail, {}).get();
    // Laying out a line of a megabyte takes the window for a minute: a detail
    // longer than an agent may write (a file edited by hand) shows cut, and
    // read-only, so the cut never goes back to the board.
    const QString detail = shownTaskText(stored, ProjectTask::detailLimit);
    // Equal length alone is not enough to call the shown text whole, so the contents are compared
    // too. The cheap size test comes first and spares comparing a very long text that was cut.
    const bool whole = detail.size() == stored.size() && detail == stored;
    m_description->setReadOnly(!whole);
    m_description->setToolTip(whole ? QString() : tooLongToEdit(stored.size()));
    // When the stored value is what was just typed, the texts match and the editor is left alone.
    // Setting the text again would move the cursor and clear the undo history.
    if (m_description->toPlainText() == detail)
        return;
    // setPlainText puts the cursor at the start, so its position is saved and restored, held
    // within the new text: a cursor at 40 lands at 25 if the new text has 25 characters. The
    // selection is not restored.
    const int cursor = m_description->textCursor().position();
    m_showingDescription = true;
    m_description->setPlainText(detail);
    QTextCursor moved = m_description->textCursor();
    moved.setPosition(std::min(cursor, int(detail.size())));
    m_description->setTextCursor(moved);
    m_showingDescription = false;
}

bool TaskDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed. The base class returns false, so the viewport still handles the
    // event itself.
    if (watched == m_description->viewport() && event->type() == QEvent::Resize)
        fitDescription();
    return QWidget::eventFilter(watched, event);
}

// Lays the text out a second time, apart from the editor, to count wrapped lines. Newlines become
// line separators because QTextLayout handles a single paragraph and does not break at a plain
// newline. The loop stops at eight lines, so the cost stays bounded for long text that wraps. The
// width is held at 1 or more for a viewport that has no size yet.
void TaskDetailView::fitDescription()
{
    // As many lines as the text wraps to at the field's width, from one to eight.
    QTextLayout layout(
        QString(m_description->toPlainText()).replace(QLatin1Char('\n'), QChar::LineSeparator), m_description->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines < 8; line = layout.createLine(), ++lines)
        line.setLineWidth(std::max(1, m_description->viewport()->width()));
    layout.endLayout();
    lines = std::clamp(lines, 1, 8);
    // Rounded up so that the last line is not cut: 3 lines at a spacing of 14.2 give 42.6, so 43,
    // and 45 with the extra 2.
    const int height = int(std::ceil(lines * QFontMetricsF(m_description->font()).lineSpacing())) + 2;
    // Setting the height can resize the viewport, which calls this function again; the test ends
    // that cycle once the height is right. The minimum is checked as well because the current
    // height may match by chance before it has been fixed.
    if (m_description->height() != height || m_description->minimumHeight() != height)
        m_description->setFixedHeight(height);
}

void TaskDetailView::rebuildDependencies()
{
    std::vector<TaskChipSpec> specs;
    for (const QString& id : m_task.dependsOn)
        specs.push_back(dependencyChipSpec(id, m_store.plan()));
    // Visibility is set before the early return. On the first run without dependencies the empty
    // lists already match, and the section would otherwise stay visible with nothing in it.
    m_dependencySection->setVisible(!specs.empty());
    if (specs == m_dependencySpecs && m_dependencyChips->count() == int(specs.size()))
        return;
    // Specs are compared rather than ids, since a chip can change with the plan while dependsOn
    // stays the same. Unchanged chips are kept, so frequent plan changes do not recreate widgets.
    m_dependencySpecs = specs;
    clearLayout(m_dependencyChips);
    for (const TaskChipSpec& spec : specs) {
        auto* chip = new TaskChip(spec, {}, m_dependencySection);
        chip->setToolTip(plainToolTip(spec.text));
        m_dependencyChips->addWidget(chip);
    }
}

// Makes one row per step from the view's copy. The handlers capture the step's id by value because
// m_task.subtasks may be replaced while the row exists, and an id still names the right step if
// the order changes.
void TaskDetailView::rebuildSteps()
{
    clearLayout(m_stepRows);
    for (const Subtask& step : m_task.subtasks) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("taskStep"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* box
            = new TaskSymbolButton(step.done ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 11,
                step.done ? TaskColor([](const QPalette& palette) { return systemColor(TintColor::green, palette); })
                          : mutedColor(),
                QSize(13, 13), row);
        box->setObjectName(QStringLiteral("taskStepCheck"));
        box->setAccessibleName(step.done ? QStringLiteral("Done") : QStringLiteral("Not done"));
        connect(box, &QAbstractButton::clicked, this, [this, id = step.id] { m_store.toggleSubtask(id, m_task.id); });
        auto* title
            = new TaskText(step.title, systemFont(11), step.done ? mutedColor() : TaskColor(detailPrimary), row);
        title->setStruck(step.done);
        title->setWrapping(true);
        auto* remove = new TaskSymbolButton(QStringLiteral("xmark"), 8, mutedColor(), QSize(12, 12), row);
        remove->setObjectName(QStringLiteral("taskStepRemove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        connect(
            remove, &QAbstractButton::clicked, this, [this, id = step.id] { m_store.removeSubtask(id, m_task.id); });
        line->addWidget(box, 0, Qt::AlignVCenter);
        line->addWidget(title, 1);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        m_stepRows->addWidget(row);
    }
}

// A check is plain text without an id, so its remove button knows it by position, which also tells
// two equal checks apart. The rows must be rebuilt whenever the list changes: after removing check
// 0 of three, the former check 1 is at position 0, and a stale button would address the wrong one.
void TaskDetailView::rebuildChecks()
{
    clearLayout(m_checkRows);
    for (int position = 0; position < m_task.acceptance.size(); ++position) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("taskCheck"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* mark = new QWidget(row);
        auto* markLayout = new QVBoxLayout(mark);
        // The mark is aligned to the top so that it stays beside the first line of a check that
        // wraps, and the margin of 2 lowers it towards the middle of that line.
        markLayout->setContentsMargins(0, 2, 0, 0);
        markLayout->addWidget(new TaskSymbol(
            QStringLiteral("checkmark"), 8,
            [](const QPalette& palette) { return systemColor(TintColor::green, palette); }, mark));
        auto* text = new TaskText(m_task.acceptance[position], systemFont(11), detailPrimary, row);
        text->setWrapping(true);
        auto* remove = new TaskSymbolButton(QStringLiteral("xmark"), 8, mutedColor(), QSize(12, 12), row);
        remove->setObjectName(QStringLiteral("taskCheckRemove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        connect(remove, &QAbstractButton::clicked, this,
            [this, position] { removeTaskCheck(m_store, m_task.id, position); });
        line->addWidget(mark, 0, Qt::AlignTop);
        line->addWidget(text, 1, Qt::AlignTop);
        line->addWidget(remove, 0, Qt::AlignTop);
        m_checkRows->addWidget(row);
    }
}

// Makes one button per path and hides the section when there are none. The chip shows a text
// derived from the path, while the tooltip and the open action use the path itself. The path is
// captured by value, so the handler does not depend on m_task.files staying the same.
void TaskDetailView::rebuildFiles()
{
    clearLayout(m_fileChips);
    m_fileSection->setVisible(!m_task.files.isEmpty());
    const TaskColor tint = [tint = m_tint](const QPalette& palette) { return systemColor(tint, palette); };
    for (const QString& path : m_task.files) {
        auto* button = new TaskFileButton(
            new TaskChip({ QStringLiteral("arrow.up.forward.square"), fileChipText(path), TaskTone::tint }, tint),
            m_fileSection);
        button->setObjectName(QStringLiteral("taskFile"));
        button->setToolTip(plainToolTip(path));
        button->setAccessibleName(fileChipText(path));
        connect(button, &QAbstractButton::clicked, this, [this, path] {
            if (m_actions.openFile)
                m_actions.openFile(path);
        });
        m_fileChips->addWidget(button);
    }
}

void TaskDetailView::setFramed(bool framed)
{
    // An unchanged value returns early and saves a repaint. Framing affects only paintEvent, so an
    // update is enough and the layout stays as it is.
    if (framed == m_framed)
        return;
    m_framed = framed;
    update();
}

void TaskDetailView::paintEvent(QPaintEvent*)
{
    // Without a frame nothing is painted, and whatever the host draws behind the view shows
    // through.
    if (!m_framed)
        return;
    QPainter painter(this);
    const QColor primary = detailPrimary(palette());
    paintRoundedCard(painter, QRectF(rect()), 8, withOpacity(primary, 0.035), withOpacity(primary, 0.05));
}

} // namespace mirovanti
