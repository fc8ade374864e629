/*
 * Walks one pending cleanup from question to result inside a dialog. The constructor lays out the
 * parts that stay the same, while everything that changes hangs on m_phase, which goes from
 * Confirming to Running and then to Done or Failed. run() makes the first change and the watcher's
 * finished handler the second; both assign the phase before they call showPhase(), which rebuilds
 * the result area, the buttons, the focus and the height from it. The closing and key handlers
 * read the same phase, so a new phase must be considered in each of them.
 */
#include "app/Views/Storage/StorageCleanupSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Storage/StorageSafetyChip.h"
#include "app/Views/Storage/StorageText.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/Spinner.h"
#include "core/Foundation/ByteCountText.h"
#include "core/Host/HostFutures.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Serves both as the scroller's maximum height and as the cap on the minimum that showPhase()
// gives it.
constexpr int cleanupSheetScrollLimit = 420;
// Counted once for each side: a title 80 wide gives a least width of 80 + 2 * 16 = 112.
constexpr int cleanupSheetButtonPadding = 16;

// Text wraps by default, so the height of the sheet depends on its width; a caller that needs a
// single line turns wrapping off again.
StorageText* sheetText(const QString& text, qreal size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new StorageText(text, size, weight, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The style keeps a button's text only a few pixels from its edges once the
// text is wider than its least width: a longer title gets room on both sides.
QPushButton* sheetButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(title) + 2 * cleanupSheetButtonPadding);
    return button;
}

// Monospaced, selectable, on a faint rounded ground.
class SheetBlock : public QLabel {
public:
    SheetBlock(const QString& text, qreal size, int padding, QWidget* parent)
        : QLabel(text, parent)
    {
        // The text can be a command's output or an error message, so it is shown literally; a "<"
        // in it must not be read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(monospacedFont(size));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setContentsMargins(padding, padding, padding, padding);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before the label opens its own on the same widget,
            // since a widget takes one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // Drawn second, so that the text lies over the ground.
        QLabel::paintEvent(event);
    }
};

// A symbol and a label in one colour.
QWidget* sheetMark(const QString& symbol, const QString& text, TintColor tint, qreal size, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The symbol is asked for one larger than the text beside it: size 11 gives 12.
    auto* mark = new SymbolView(symbol, int(size + 1), row);
    mark->setTint(systemColor(tint, row->palette()));
    layout->addWidget(mark);
    StorageText* label = sheetText(text, size, QFont::Medium, row);
    label->setTint(tint);
    layout->addWidget(label, 1);
    return row;
}

void dimmed(StorageText* label, qreal opacity = 1)
{
    label->setTone(LabelLevel::secondary, opacity);
}

} // namespace

// An empty perform falls back to StorageCleanup::perform. The store is held by reference and has
// to outlive the sheet. The first showPhase() comes at the very end because it uses the result
// layout, the scroller and all three buttons.
StorageCleanupSheet::StorageCleanupSheet(PendingCleanup cleanup, StorageStore& store, QWidget* parent, Perform perform)
    : QDialog(parent)
    , m_cleanup(std::move(cleanup))
    , m_store(store)
    , m_perform(perform ? std::move(perform)
                        : Perform([](const CleanupAction& action, int64_t bytes) {
                              return StorageCleanup::perform(action, bytes);
                          }))
    , m_phase(Confirming {})
{
    setWindowTitle(m_cleanup.title);
    // Lets the sheet itself hold the keyboard focus, which showPhase() needs while Cancel is
    // disabled.
    setFocusPolicy(Qt::StrongFocus);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(sheetText(m_cleanup.title, 15, QFont::DemiBold, this), 1);
    if (m_cleanup.safety)
        header->addWidget(new StorageSafetyChip(*m_cleanup.safety, this), 0, Qt::AlignTop);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    // The body takes the scroller's width, so long texts wrap within it; with the horizontal bar
    // off, nothing could be reached sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(cleanupSheetScrollLimit);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(14);

    auto* reasoning = new QVBoxLayout;
    reasoning->setSpacing(6);
    // Safety is optional: without it the chip in the header and this explanation are both left
    // out.
    if (m_cleanup.safety) {
        StorageText* explanation = sheetText(StorageSafetyChip::explanation(*m_cleanup.safety), 11.5, QFont::Normal, body);
        dimmed(explanation);
        reasoning->addWidget(explanation);
    }
    if (m_cleanup.reasoningIsAgent)
        reasoning->addWidget(sheetMark(QStringLiteral("sparkle"), QStringLiteral("The agent's reasoning"),
            TintColor::orange, 11, body));
    reasoning->addWidget(sheetText(m_cleanup.reasoning, 12, QFont::Normal, body));
    content->addLayout(reasoning);

    auto* happens = new QVBoxLayout;
    happens->setSpacing(6);
    StorageText* heading = sheetText(QStringLiteral("What will happen"), 11, QFont::DemiBold, body);
    dimmed(heading, 0.65);
    happens->addWidget(heading);
    happens->addWidget(new SheetBlock(m_cleanup.action.summary(), 11.5, 10, body));
    auto* estimate = new QHBoxLayout;
    estimate->setSpacing(4);
    StorageText* estimateLabel = sheetText(QStringLiteral("Estimated space:"), 11.5, QFont::Normal, body);
    // The label and the figure share one row with a stretch behind them, so neither may wrap.
    estimateLabel->setWordWrap(false);
    dimmed(estimateLabel);
    estimate->addWidget(estimateLabel);
    StorageText* bytes = sheetText(byteCountText(m_cleanup.estimatedBytes), 11.5, QFont::DemiBold, body);
    bytes->setWordWrap(false);
    estimate->addWidget(bytes);
    estimate->addStretch(1);
    happens->addLayout(estimate);
    if (touchesTrash(m_cleanup.action)) {
        StorageText* note = sheetText(
            QStringLiteral("Trashed items keep using space until the Trash is emptied — and can be put back until then."),
            11, QFont::Normal, body);
        dimmed(note, 0.65);
        happens->addWidget(note);
    }
    content->addLayout(happens);
    // Starts empty and stays in the body for the sheet's life; showPhase() clears and refills it
    // at each change of phase.
    m_result = new QVBoxLayout;
    m_result->setSpacing(6);
    content->addLayout(m_result);
    content->addStretch(1);
    scroll->setWidget(body);
    // The sheet's own ground shows through, on the window as alone.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background fill of the widget it is given on.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = sheetButton(QStringLiteral("Cancel"), this);
    m_confirm = sheetButton(confirmTitle(m_cleanup.action), this);
    m_close = sheetButton(QStringLiteral("Close"), this);
    // Push buttons in a dialog are auto-default, so this one could become the default merely by
    // taking the focus; turned off, the default stays where showPhase() puts it.
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &StorageCleanupSheet::reject);
    // Goes straight to accept() without looking at the phase, which works because showPhase()
    // hides Close until the run has ended.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_confirm, &QPushButton::clicked, this, &StorageCleanupSheet::run);
    connect(&m_watcher, &QFutureWatcher<CleanupOutcome>::finished, this, [this] {
        try {
            // result() throws again here what the cleanup threw on the pool, which is how a
            // failure reaches the catch below.
            const CleanupOutcome outcome = m_watcher.result();
            // Reached only once result() has returned, so a cleanup that failed keeps its proposal
            // file.
            if (m_cleanup.proposalID)
                m_store.removeProposalFile(*m_cleanup.proposalID);
            m_phase = Done { outcome };
        } catch (const std::exception& error) {
            m_phase = Failed { QString::fromUtf8(error.what()) };
        }
        showPhase();
    });
    showPhase();
}

// Disconnecting keeps a late finish from reaching the handler, which writes the phase and touches
// the widgets.
StorageCleanupSheet::~StorageCleanupSheet()
{
    // A run still going finishes on its own; nothing waits for it here.
    m_watcher.disconnect();
}

// Calls itself for each step of a sequence, so nested sequences are searched too; an empty
// sequence and a plain command both give false.
bool StorageCleanupSheet::touchesTrash(const CleanupAction& action)
{
    if (std::holds_alternative<CleanupAction::MoveToTrash>(action.step))
        return true;
    if (const auto* sequence = std::get_if<CleanupAction::Sequence>(&action.step))
        return std::any_of(sequence->steps.begin(), sequence->steps.end(), &StorageCleanupSheet::touchesTrash);
    return false;
}

QString StorageCleanupSheet::confirmTitle(const CleanupAction& action)
{
    // Drops the folder: "/usr/bin/xcrun" becomes "xcrun".
    const auto name = [](const CleanupAction::Command& command) { return QFileInfo(command.executable).fileName(); };
    if (std::holds_alternative<CleanupAction::MoveToTrash>(action.step))
        return QStringLiteral("Move to Trash");
    if (const auto* command = std::get_if<CleanupAction::Command>(&action.step))
        return QStringLiteral("Run ") + name(*command);
    // Relies on a sequence being the only kind left at this point; another kind of step would make
    // std::get throw.
    const auto& steps = std::get<CleanupAction::Sequence>(action.step).steps;
    // A set, so a tool used by several steps counts once. Only commands directly in this sequence
    // add a name.
    QSet<QString> names;
    for (const CleanupAction& step : steps)
        if (const auto* command = std::get_if<CleanupAction::Command>(&step.step))
            names.insert(name(*command));
    // Two steps that both run xcrun leave one name and give "Run xcrun". One xcrun step and a move
    // to the Trash leave one name as well, but the tool alone would not tell the whole story, so
    // the title becomes "Run 2 steps".
    if (names.size() == 1 && !touchesTrash(action))
        return QStringLiteral("Run ") + *names.begin();
    return QStringLiteral("Run %1 steps").arg(steps.size());
}

// Starts the cleanup and returns at once; the watcher's handler takes over when it ends. The task
// captures copies of the callable, the action and the estimate and nothing of the sheet, so it may
// outlive it.
void StorageCleanupSheet::run()
{
    // A second call finds another phase and does nothing, so one sheet starts its cleanup at most
    // once.
    if (!std::holds_alternative<Confirming>(m_phase))
        return;
    // Set before the future is handed over, so closing is already barred when the work begins.
    m_phase = Running {};
    showPhase();
    // On the pool as thrown: through QtConcurrent alone a cleanup's own error
    // would arrive as QUnhandledException, whose text is "std::exception".
    m_watcher.setFuture(runOnPool([perform = m_perform, action = m_cleanup.action, bytes = m_cleanup.estimatedBytes] {
        return perform(action, bytes);
    }));
}

QSize StorageCleanupSheet::sizeHint() const
{
    return { sheetWidth, heightForWidth(sheetWidth) };
}

// Wrapped text makes a narrower sheet taller, so the height is asked of the whole layout for each
// width.
int StorageCleanupSheet::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void StorageCleanupSheet::paintEvent(QPaintEvent* event)
{
    // On the window it is a card of its own; alone, a dialog's ground.
    if (isWindow())
        QDialog::paintEvent(event);
    else
        paintPanelCard(*this);
}

// Shown explicitly because a child added to a visible parent starts hidden, and a layout gives
// hidden widgets no room; showPhase() measures the body right after adding.
void StorageCleanupSheet::addResult(QWidget* widget)
{
    m_result->addWidget(widget);
    widget->show();
}

void StorageCleanupSheet::showPhase()
{
    // takeAt() hands the item over without its widget, so both are deleted here.
    while (QLayoutItem* item = m_result->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* body = m_result->parentWidget();
    const bool confirming = std::holds_alternative<Confirming>(m_phase);
    const bool running = std::holds_alternative<Running>(m_phase);
    // Cancel stays in place but disabled during a run, and gives way to Close afterwards.
    m_cancel->setVisible(confirming || running);
    m_cancel->setEnabled(confirming);
    m_confirm->setVisible(confirming);
    m_close->setVisible(!confirming && !running);
    // During a run this is the disabled Cancel, which cannot take the focus; the sheet itself
    // takes it instead.
    QPushButton* preferred = confirming || running ? m_cancel : m_close;
    preferred->setDefault(true);
    // The keys stay with the sheet when the button that had them goes: on the
    // window, focus would move on to the page under it.
    if (isVisible())
        (preferred->isEnabled() ? static_cast<QWidget*>(preferred) : this)->setFocus();
    if (running) {
        auto* row = new QWidget(body);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new Spinner(14, row));
        // Only a plain move to the Trash is named as such; a sequence that contains one still
        // reads "Running…".
        StorageText* text = sheetText(std::holds_alternative<CleanupAction::MoveToTrash>(m_cleanup.action.step)
                ? QStringLiteral("Moving to the Trash…")
                : QStringLiteral("Running…"),
            11.5, QFont::Normal, row);
        dimmed(text);
        layout->addWidget(text, 1);
        addResult(row);
    } else if (const auto* done = std::get_if<Done>(&m_phase)) {
        addResult(sheetMark(QStringLiteral("checkmark.circle.fill"),
            QStringLiteral("Done. Rescan to see the new sizes."), TintColor::green, 12, body));
        const qsizetype moved = done->outcome.trashedPaths.size();
        // With nothing moved the line is left out; one path reads "1 item", two read "2 items".
        if (moved > 0)
            addResult(sheetText(QStringLiteral("%1 %2 moved to the Trash.")
                                              .arg(moved)
                                              .arg(moved == 1 ? QStringLiteral("item") : QStringLiteral("items")),
                11.5, QFont::Normal, body));
        if (!done->outcome.output.isEmpty())
            addResult(new SheetBlock(done->outcome.output, 11, 8, body));
    } else if (const auto* failed = std::get_if<Failed>(&m_phase)) {
        addResult(sheetMark(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("It didn't finish"),
            TintColor::orange, 12, body));
        addResult(new SheetBlock(failed->message, 11, 8, body));
    }
    // The scroller grows with what it holds up to its limit, and shows the result whole.
    const int inner = m_scroll->isVisible() ? m_scroll->viewport()->width() : sheetWidth - 40;
    // Until the scroller is visible its viewport has no settled width, so the sheet's 520 less its
    // margins of 20 on either side, 480, stands in for it.
    const int wanted = body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height();
    // A body 300 high gets a minimum of 300 and needs no scrolling; one 600 high gets 420, which
    // is also the maximum, and the rest scrolls.
    m_scroll->setMinimumHeight(std::min(cleanupSheetScrollLimit, wanted));
    if (isWindow())
        adjustSize();
    // Queued so that the new widgets have been laid out before the scroller looks for the last
    // one. The guarded pointer covers another showPhase() deleting that widget in the meantime.
    if (m_result->count() > 0)
        QMetaObject::invokeMethod(this, [this, shown = QPointer(m_result->itemAt(m_result->count() - 1)->widget())] {
            if (shown)
                m_scroll->ensureWidgetVisible(shown, 0, 0);
        }, Qt::QueuedConnection);
    Diagnostics::note(QStringLiteral("storageSheet"),
        confirming ? QStringLiteral("confirming")
        : running  ? QStringLiteral("running")
        : std::holds_alternative<Done>(m_phase) ? QStringLiteral("done")
                                                : QStringLiteral("failed"));
}

// isVisibleTo() asks whether a label would show if the sheet did, so this works before the sheet
// is on the screen. Blocks count, being labels; button titles do not.
QStringList StorageCleanupSheet::texts() const
{
    QStringList shown;
    for (const QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this))
            shown << label->text();
    return shown;
}

void StorageCleanupSheet::reject()
{
    // Nothing closes the sheet while the cleanup runs.
    if (std::holds_alternative<Running>(m_phase))
        return;
    QDialog::reject();
}

void StorageCleanupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On the screen, where a driver from outside clicks.
    const QPoint centre = m_confirm->mapToGlobal(m_confirm->rect().center());
    Diagnostics::note(QStringLiteral("storageSheet.confirm"), QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
}

void StorageCleanupSheet::closeEvent(QCloseEvent* event)
{
    if (std::holds_alternative<Running>(m_phase)) {
        // An ignored close event leaves the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Accepting, rejecting and closing all hide the sheet, so this one note covers each way out.
void StorageCleanupSheet::hideEvent(QHideEvent* event)
{
    Diagnostics::note(QStringLiteral("storageSheet"), QStringLiteral("closed"));
    QDialog::hideEvent(event);
}

void StorageCleanupSheet::keyPressEvent(QKeyEvent* event)
{
    const bool running = std::holds_alternative<Running>(m_phase);
    // Accepted rather than passed on, so that Escape does not travel to the widget under the sheet
    // when it is a card.
    if (running && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Return presses the default button here: the dialog's own lookup finds
    // it only when the sheet is a window, not a card on one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The keypad's own modifier is masked out, so its Enter counts like Return; with Ctrl or
        // Shift held the key goes on to the dialog.
        event->accept();
        // While confirming, Return clicks Cancel and so does not start the cleanup; after the run
        // it clicks Close. During the run the key is taken and nothing happens.
        if (!running)
            (std::holds_alternative<Confirming>(m_phase) ? m_cancel : m_close)->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace mirovanti
