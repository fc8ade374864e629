/*
 * Lets a person pick a server and a folder there, runs the move of one local project, and then
 * shows the outcome. The sheet has three faces, form, progress and result, and refresh() alone
 * decides which one shows, from whether the mover is moving and whether m_result is set. Signals
 * of the registry and the mover, the finished file count, edits and replies all store their state
 * first and then call refresh(). The first showing gives the mover its store and fills in a host
 * and a folder, so it has to come before a move. While a move runs, close() does nothing.
 */
#include "app/Views/MoveToServer/MoveToServerSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/ProjectMover.h"
#include "app/Host/RemoteHost.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/MoveToServer/MoveProgressView.h"
#include "app/Views/MoveToServer/MoveResultView.h"
#include "app/Views/MoveToServer/MoveWarningLine.h"
#include "app/Views/Settings/HostPickerRow.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Foundation/ByteCountText.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int kMoveSheetWidth = 520;

// The warnings of the plan on an orange wash.
class MoveWarningsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The orange is taken from the palette at each paint, so a switch between light and dark needs
    // no stored colour to be updated.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, withOpacity(systemColor(TintColor::orange, palette()), 0.1));
    }
};

// The result scrolls when the window is too low for it, and asks for its whole height otherwise.
class MoveResultScroll : public QScrollArea {
public:
    // With a resizable widget and no horizontal bar the content is held to the viewport's width,
    // so long text has to wrap instead of running off sideways. The viewport's own fill is off so
    // that the card painted by the sheet stays visible behind the result.
    explicit MoveResultScroll(QWidget* parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    // Lets a layout squeeze the area down to 120 pixels, at which point it scrolls; without this
    // low minimum a tall result could force the whole sheet to grow.
    QSize minimumSizeHint() const override { return {0, 120}; }
};

} // namespace

// Builds all three faces at once and leaves the choice between them to refresh(). The mover gets a
// null store here and receives the real one in showEvent(). The store and the registry are kept by
// reference, so both must outlive the sheet.
MoveToServerSheet::MoveToServerSheet(Project project, ProjectStore& store, HostRegistry& registry,
                                     std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_store(store)
    , m_registry(registry)
    , m_dismiss(std::move(dismiss))
    , m_mover(std::make_unique<ProjectMover>(nullptr, &registry, LocalHost::shared()))
{
    setFont(systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    m_title = settingsLabel(QStringLiteral("Move \u201C") + m_project.name + QStringLiteral("\u201D to Server"), 15,
                            QFont::DemiBold, false, this);
    column->addWidget(m_title);

    // The form.
    m_form = new QWidget(this);
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    auto* group = new QFormLayout;
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    group->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    group->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_hostRow = new HostPickerRow(m_registry, QStringLiteral("Server"), [this](const QString& id) { chooseHost(id); },
                                  m_form);
    // Only a connected server can be picked; the one chosen at first may be another.
    m_hostRow->setOnlyConnectedPickable(true);
    group->addRow(QStringLiteral("Server"), m_hostRow);
    m_destination = new QLineEdit(m_form);
    m_destination->setAccessibleName(QStringLiteral("Folder on the server"));
    m_destination->setFont(monospacedFont(13));
    // textEdited fires for typing but not for setText(), so the folders filled in by showEvent()
    // and prefill() do not count as edits. Once the flag is set, no later choice of server
    // overwrites what the person typed.
    connect(m_destination, &QLineEdit::textEdited, this, [this] {
        m_destinationEdited = true;
        refresh();
    });
    group->addRow(QStringLiteral("Folder on the server"), m_destination);
    formColumn->addLayout(group);

    m_counting = new QWidget(m_form);
    auto* countingRow = new QHBoxLayout(m_counting);
    countingRow->setContentsMargins(0, 0, 0, 0);
    countingRow->setSpacing(6);
    countingRow->addWidget(new SignInSpinner(m_counting), 0, Qt::AlignVCenter);
    countingRow->addWidget(settingsLabel(QStringLiteral("Counting files…"), 12, QFont::Normal, true, m_counting), 0,
                           Qt::AlignVCenter);
    countingRow->addStretch(1);
    formColumn->addWidget(m_counting);
    auto* summaryLines = new QVBoxLayout;
    summaryLines->setSpacing(2);
    m_summary = settingsLabel({}, 12, QFont::Normal, false, m_form);
    m_summary->setWordWrap(true);
    summaryLines->addWidget(m_summary);
    m_excluded = settingsLabel({}, 12, QFont::Normal, true, m_form);
    m_excluded->setWordWrap(true);
    summaryLines->addWidget(m_excluded);
    formColumn->addLayout(summaryLines);
    m_warnings = new MoveWarningsBox(m_form);
    auto* warningsColumn = new QVBoxLayout(m_warnings);
    warningsColumn->setContentsMargins(10, 10, 10, 10);
    warningsColumn->setSpacing(6);
    formColumn->addWidget(m_warnings);
    m_note = settingsLabel(QStringLiteral("The folder on this computer stays as it is. Conversations stay here; the "
                                          "server project starts with fresh sessions."),
                           11, QFont::Normal, true, m_form);
    m_note->setWordWrap(true);
    formColumn->addWidget(m_note);
    column->addWidget(m_form);

    m_progress = new MoveProgressView(this);
    column->addWidget(m_progress);

    m_error = new TintedLabel({}, TintColor::orange, 11, this);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    // One button has two meanings: during a move it asks the mover to stop and leaves the sheet
    // open, otherwise it closes the sheet. close() would refuse during a move anyway.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_mover->isMoving())
            m_mover->cancel();
        else
            close();
    });
    auto* moveButton = new ActionButton(QStringLiteral("Move"), ActionButton::Size::regular, this);
    moveButton->setAccent();
    m_moveButton = moveButton;
    connect(m_moveButton, &QAbstractButton::clicked, this, &MoveToServerSheet::move);
    auto* done = new ActionButton(QStringLiteral("Done"), ActionButton::Size::regular, this);
    done->setAccent();
    m_done = done;
    connect(m_done, &QAbstractButton::clicked, this, &MoveToServerSheet::close);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_moveButton);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // Escape cancels only before a move; Return is the move, or "Done" after it.
    m_escape = std::make_unique<SettingsModalEscape>(this, [this] {
        if (!m_mover->isMoving() && !m_result)
            close();
    }, SettingsModalEscape::Field::closes);
    // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut. The
    // shortcut context limits them to times when the focus is inside this sheet.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* submitKey = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(submitKey, &QShortcut::activated, this, &MoveToServerSheet::submit);
    }
    connect(&registry, &HostRegistry::hostsChanged, this, &MoveToServerSheet::refresh);
    connect(&registry, &HostRegistry::connectionChanged, this, &MoveToServerSheet::refresh);
    connect(m_mover.get(), &ProjectMover::progressChanged, this, &MoveToServerSheet::refresh);
    connect(m_mover.get(), &ProjectMover::isMovingChanged, this, &MoveToServerSheet::refresh);

    // Counted once per opening, away from the main thread; the walk runs to its end.
    // The watcher hands the plan over from the event loop, however fast the walk was.
    auto* counted = new QFutureWatcher<MovePlan>(this);
    // Connected before setFuture(), so the end of a very short walk cannot be missed. The watcher
    // is a child of the sheet: if the sheet goes first, the plan is dropped and this lambda does
    // not run.
    connect(counted, &QFutureWatcher<MovePlan>::finished, this, [this, counted] {
        m_plan = counted->result();
        counted->deleteLater();
        refresh();
    });
    // The worker gets a copy of the path and nothing of the sheet, which may be destroyed while
    // the walk is still going on.
    counted->setFuture(QtConcurrent::run([path = m_project.path] { return ProjectMover::plan(path); }));
    refresh();
}

MoveToServerSheet::~MoveToServerSheet() = default;

// From a minute on, the fraction is cut and not rounded: 125.9 becomes 125 whole seconds, then 125
// / 60 = 2 and 125 % 60 = 5, padded to two digits, which gives "2 min 05 s".
QString MoveToServerSheet::duration(double seconds)
{
    if (seconds < 60)
        return QString::asprintf("%.1f s", seconds);
    const auto whole = static_cast<long long>(std::floor(seconds));
    return QString::asprintf("%lld min %02lld s", whole / 60, whole % 60);
}

// The cast gives null both when there is no live host and when the live host is not a RemoteHost,
// so callers must be ready for a null client.
std::shared_ptr<HostdClient> MoveToServerSheet::client(const HostRegistry& registry, const QString& hostID)
{
    const auto remote = std::dynamic_pointer_cast<RemoteHost>(registry.liveHost(hostID));
    return remote ? remote->client() : nullptr;
}

// The record is looked up on each call and not kept, since the registry can change its hosts while
// the sheet is open. The result may be null and has to be checked.
const HostRecord* MoveToServerSheet::selected() const { return m_hostID ? m_registry.host(*m_hostID) : nullptr; }

// No chosen host counts as disconnected, so canMove() and prefillKey() need no separate case for
// it.
HostConnectionState::Kind MoveToServerSheet::selectedState() const
{
    return m_hostID ? m_registry.states.value(*m_hostID).kind : HostConnectionState::Kind::disconnected;
}

// Needs a known host, a live connection, a finished count and a folder that is not blank. An empty
// field matches the pattern too, as does "  ", so both keep the Move button disabled. A plan with
// warnings or a failed count does not block the move.
bool MoveToServerSheet::canMove() const
{
    // Blanks are spaces and tabs; the mover trims what it is given itself.
    static const QRegularExpression blanks(QStringLiteral("^[ \\t]*$"));
    return selected() && selectedState() == HostConnectionState::Kind::connected && m_plan
        && !blanks.match(m_destination->text()).hasMatch();
}

// Joins the host and whether it is connected, for example "a|false" and then "a|true" once host
// "a" connects. Every state other than connected gives the same key, so steps between those states
// do not start another prefill.
QString MoveToServerSheet::prefillKey() const
{
    return m_hostID.value_or(QString()) + u'|'
        + (selectedState() == HostConnectionState::Kind::connected ? QStringLiteral("true") : QStringLiteral("false"));
}

// Takes the id without checking its connection; canMove() does that later. The changed id also
// changes prefillKey(), so the refresh asks the new server for its folder.
void MoveToServerSheet::chooseHost(const QString& id)
{
    m_hostID = id;
    refresh();
}

void MoveToServerSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs for the first showing only, so hiding and showing the sheet again keeps the chosen host
    // and folder. A host picked earlier through chooseHost() is kept as well.
    if (!m_shown) {
        m_shown = true;
        m_mover->store = &m_store;
        if (!m_hostID)
            m_hostID = m_hostRow->firstChoice();
        // A first guess from the project's path alone, without knowledge of the server. prefill()
        // replaces it when the server's info arrives, unless the person has edited it by then.
        if (m_destination->text().isEmpty())
            m_destination->setText(ProjectMover::defaultDestination(m_project.path, std::nullopt));
    }
    refresh();
}

// Everything shown follows the sheet's own state, the mover's and the registry's.
void MoveToServerSheet::refresh()
{
    const bool moving = m_mover->isMoving();
    const bool moved = m_result.has_value();
    m_form->setVisible(!moving && !moved);
    m_progress->setVisible(moving && !moved);
    // The installs follow the server's connection as it drops and comes back.
    if (m_resultView)
        m_resultView->setClient(client(m_registry, m_result->hostID));
    m_hostRow->refresh(m_hostID);
    refreshPlan();
    if (moving) {
        const HostRecord* host = selected();
        m_progress->setProgress(m_mover->progress(),
                                host ? std::optional<QString>(host->displayName) : std::optional<QString>());
    }

    m_error->setText(m_errorText.value_or(QString()));
    // The error text is kept while a move runs or after it succeeds, but it shows only next to the
    // form, where the person can try again.
    m_error->setVisible(m_errorText && !moved && !moving);
    m_cancel->setVisible(!moved);
    // Cancelling is possible during every phase of a move except finishing.
    m_cancel->setEnabled(!moving || m_mover->progress().phase != MoveProgress::Phase::finishing);
    m_moveButton->setVisible(!moved && !moving);
    m_moveButton->setEnabled(canMove());
    m_done->setVisible(moved);

    // Before the first showing there is no prefill, which keeps the constructor's own refresh from
    // asking a server. m_prefilledFor starts empty and so differs from any key, which makes the
    // first pass after showing count as a change.
    if (m_shown && !moving && !moved && m_prefilledFor != prefillKey()) {
        // Stored before the call, so that refreshes which come while the reply is pending find the
        // same key and do not ask again.
        m_prefilledFor = prefillKey();
        prefill();
    }
    Diagnostics::note(QStringLiteral("moveToServer"),
                      m_title->text() + QStringLiteral(" | ")
                          + (moved    ? QStringLiteral("moved")
                             : moving ? MoveProgressView::phaseText(m_mover->progress().phase, std::nullopt)
                                      : m_hostRow->picker()->currentText()));
}

void MoveToServerSheet::refreshPlan()
{
    m_counting->setVisible(!m_plan);
    m_summary->setVisible(m_plan.has_value());
    m_excluded->setVisible(m_plan.has_value());
    m_warnings->setVisible(m_plan && !m_plan->warnings.empty());
    if (!m_plan)
        return;
    m_summary->setText(QStringLiteral("%1 files, %2").arg(m_plan->fileCount).arg(byteCountText(m_plan->bytes))
                       + (m_plan->countFailed ? QStringLiteral(" (some folders could not be read)") : QString()));
    m_excluded->setText(m_plan->excludedPresent.isEmpty()
                            ? QStringLiteral("Nothing excluded")
                            : QStringLiteral("Excluded: ") + m_plan->excludedPresent.join(QStringLiteral(", ")));
    // The warning lines are built once, at the first refresh with a plan. Later refreshes find
    // them as children and skip the loop, which would otherwise add the same lines again. This
    // holds because the plan is set only once per sheet.
    if (m_warnings->findChildren<MoveWarningLine*>().empty())
        for (const MoveWarning warning : m_plan->warnings)
            m_warnings->layout()->addWidget(new MoveWarningLine(moveWarningMessage(warning), m_warnings));
}

// Asks the connected server for its info and derives the default folder from it. Without a
// connection, or after an edit, the text in the field stays.
void MoveToServerSheet::prefill()
{
    // A newer run (another host, or the host's connection changed) takes over.
    const int run = ++m_prefillRun;
    if (!m_hostID || selectedState() != HostConnectionState::Kind::connected || m_destinationEdited)
        return;
    const std::shared_ptr<ProjectHost> live = m_registry.liveHost(*m_hostID);
    if (!live)
        return;
    const QString id = *m_hostID;
    receivedBy(this, live->info())
        .then(this,
              [this, run, id](const HostInfo& info) {
                  // The checks are repeated because the person may have typed or chosen another
                  // host while the request was under way.
                  if (run != m_prefillRun || m_destinationEdited || m_hostID != id)
                      return;
                  m_destination->setText(ProjectMover::defaultDestination(m_project.path, info));
                  refresh();
              })
        .onFailed(this, [] {});
}

// Does nothing during a move, or while the form is incomplete. The shortcut fires regardless of
// the Move button's enabled state, so canMove() has to be asked here.
void MoveToServerSheet::submit()
{
    if (m_result)
        close();
    else if (!m_mover->isMoving() && canMove())
        move();
}

// Guards against a second start, but does not ask canMove(): the button is disabled through it and
// submit() checks it, and any other caller should do the same. Success stores the result for good;
// failure stores a text and brings the form back for another attempt.
void MoveToServerSheet::move()
{
    if (!m_hostID || m_mover->isMoving() || m_result)
        return;
    m_errorText.reset();
    receivedBy(this, m_mover->move(m_project, *m_hostID, m_destination->text()))
        .then(this,
              [this](const MoveResult& result) {
                  m_result = result;
                  auto* scroll = new MoveResultScroll(this);
                  m_resultView = new MoveResultView(result, client(m_registry, result.hostID));
                  scroll->setWidget(m_resultView);
                  // The card shows through: the area would fill the view with the window's colour.
                  m_resultView->setAutoFillBackground(false);
                  // Index 2 is right after the title (0) and the form (1), which is hidden by
                  // then. The stretch of 1 gives the result the spare height.
                  static_cast<QVBoxLayout*>(layout())->insertWidget(2, scroll, 1);
                  scroll->show();
                  refresh();
                  // Comes after refresh(), which has just made the button visible. With the focus
                  // inside the sheet, Return keeps working and now closes it.
                  m_done->setFocus();
              })
        .onFailed(this, [this](const std::exception& error) {
            m_errorText = HostRegistry::describe(error);
            refresh();
        });
    // Shows the start at once and takes away the error of an earlier attempt.
    refresh();
}

// Clears the store's project before calling m_dismiss, because the overlay counts as open for as
// long as the store holds one. Nothing of the sheet is used after the callback.
void MoveToServerSheet::close()
{
    if (m_mover->isMoving())
        return;
    m_store.setMovingProject(std::nullopt);
    m_dismiss();
}

void MoveToServerSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

MoveToServerOverlay::MoveToServerOverlay(ProjectStore& store, HostRegistry& registry, QWidget* host)
    : SheetOverlay(store, host,
          {[store = &store] { return store->movingProject().has_value(); },
           [store = &store] { store->setMovingProject(std::nullopt); },
           [store = &store, registry = &registry](const std::function<void()>& close) -> QWidget* {
               // Dereferences the optional, so it may run only while the first function returns
               // true. The sheet takes the project by value and keeps it after the store's entry
               // is cleared.
               return new MoveToServerSheet(*store->movingProject(), *store, *registry, close);
           },
           kMoveSheetWidth,
           [](QWidget& sheet) { return static_cast<MoveToServerSheet&>(sheet).titleLabel()->text(); },
           true})
{
}

} // namespace mirovanti
