/*
 * Fills one project's meeting tab with either a lobby or a running meeting's room, and lays a
 * notice pill over the lobby when entering is not possible. The registry in MeetRooms decides
 * which of the two is up: enter and leave change the registry, and its changed signal brings
 * refresh, which swaps the views. Key state and recent meetings live in one lobby state that
 * outlasts the lobbies built on it, and are read again when the tab is shown. Recent meetings are
 * read on a pool thread and published on the application's thread. Sizes are set by hand, since
 * lobby, room and pill lie over one another without a layout.
 */
#include "app/Views/MeetRoom/MeetSectionView.h"

#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostRegistry.h"
#include "app/Meet/MeetPresence.h"
#include "app/Meet/MeetRooms.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetLobbyView.h"
#include "app/Views/MeetRoom/MeetRoomView.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/WorkingRing.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "core/Voice/LiveVoiceKey.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QtConcurrent>

namespace mirovanti {

namespace {

const QString loadingText = QStringLiteral("Loading the server's conversations…");

// The notice pill: a capsule of the faint primary colour.
class Pill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The box is inset by half a pixel so that the outline, 1 wide and centred on its path, covers
    // whole pixels and is not cut at the widget's edge.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = primary;
        fill.setAlphaF(0.05f);
        QColor edge = primary;
        edge.setAlphaF(0.09f);
        painter.setBrush(fill);
        painter.setPen(QPen(edge, 1));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

} // namespace

// The clock keeps its default and makeVoice stays empty, so enter leaves the session's own voice
// factory in place.
MeetSectionView::Services MeetSectionView::standardServices()
{
    return { std::make_shared<LiveVoiceKey>(), &Defaults::standard(), MeetStore {} };
}

MeetSectionView::MeetSectionView(Project project, QWidget* parent)
    : MeetSectionView(std::move(project), standardServices(), parent)
{
}

// The state is built from the members, not from the parameters, which are already moved from by
// then. This relies on m_project and m_services being declared before m_state. The defaults
// pointer is dereferenced here, so it must not be null.
MeetSectionView::MeetSectionView(Project project, Services services, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_services(std::move(services))
    , m_state(std::make_unique<MeetLobbyState>(m_project.id, m_services.keyStorage, *m_services.defaults))
{
    setObjectName(QStringLiteral("meet-section"));
    m_pill = new Pill(this);
    m_pill->setObjectName(QStringLiteral("meet-enter-notice"));
    auto* row = new QHBoxLayout(m_pill);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    m_pillSpinner = new Spinner(12, m_pill);
    m_pillWarning = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, m_pill);
    m_pillWarning->setTint(systemColor(TintColor::orange, palette()));
    m_pillText = new QLabel(m_pill);
    m_pillText->setTextFormat(Qt::PlainText);
    m_pillText->setFont(systemFont(12.5));
    row->addWidget(m_pillSpinner);
    row->addWidget(m_pillWarning);
    row->addWidget(m_pillText);

    // The registry serves all projects through one signal, so changes for other projects are
    // filtered out by id.
    connect(&MeetRooms::shared(), &MeetRooms::changed, this, [this](const QUuid& projectID) {
        if (projectID == m_project.id)
            refresh();
    });
    connect(&RemoteSessionLoading::state(m_project.id), &RemoteSessionLoading::changed, this,
        &MeetSectionView::refreshNotice);
    // The key can be changed elsewhere while another program is in front, so it is read again when
    // this one becomes active.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_state->refreshKey();
    });
    // The settings lie over this window, so closing them is coming back to the lobby.
    connect(&SettingsPresentation::shared(), &SettingsPresentation::changed, this, [this] {
        if (!SettingsPresentation::shared().isPresented())
            m_state->refreshKey();
    });
    // A meeting may already be running when the view is built, as it outlives the view; this first
    // call then goes straight to its room.
    refresh();
}

MeetSectionView::~MeetSectionView() = default;

MeetLobbyView* MeetSectionView::lobby() const { return m_lobby; }

// A project without a host id counts as local, and so does one whose id is this machine's own.
bool MeetSectionView::isRemote() const
{
    return m_project.hostID && *m_project.hostID != LocalHost::shared().id();
}

std::optional<QString> MeetSectionView::blockedReason() const
{
    if (isRemote() && !RemoteSessionLoading::state(m_project.id).knowsList)
        return loadingText;
    return std::nullopt;
}

// A remote project has a host id by the test in isRemote, so the dereference below has a value.
// The result may be null, which enter turns into a notice.
std::shared_ptr<ProjectHost> MeetSectionView::host() const
{
    if (!isRemote())
        return LocalHost::sharedHost();
    return HostRegistry::shared().liveHost(*m_project.hostID);
}

// The checks run from the passing obstacle to the lasting one: first a list that is still loading,
// then a host that is not there. Either leaves the registry untouched, so the lobby stays.
void MeetSectionView::enter(MeetLobbyChoice choice)
{
    if (const std::optional<QString> reason = blockedReason()) {
        m_notice = reason;
        refreshNotice();
        return;
    }
    std::shared_ptr<ProjectHost> projectHost = host();
    if (!projectHost) {
        m_notice = QStringLiteral("Host offline — connect it in Settings → Hosts");
        refreshNotice();
        return;
    }
    m_notice.reset();
    refreshNotice();
    // The host pointer is moved into the session and is empty from here on. Of the lobby's choice,
    // the microphone setting is what reaches the meeting.
    auto session = std::make_shared<MeetSession>(m_project, std::move(projectHost), choice.micOn, std::nullopt,
        m_services.store, m_services.now);
    if (m_services.makeVoice)
        session->makeVoice = m_services.makeVoice;
    // The meeting is registered and made present before it starts, and its voice factory is
    // already replaced by then. Keep start last.
    MeetRooms::shared().setSession(m_project.id, session);
    MeetPresence::shared().enterLive(*session);
    session->start();
}

void MeetSectionView::leave(const std::shared_ptr<MeetSession>& session)
{
    MeetRooms::shared().leave(session);
    reloadRecent();
}

// For example, showing the tab starts read 1 and leaving a meeting starts read 2. If 2 ends first
// its rows are set, and when 1 arrives its number no longer matches and its rows are dropped. The
// returned future ends in both cases.
QFuture<void> MeetSectionView::reloadRecent()
{
    // Reads may finish out of order: only the latest is published. As the lobby's key read, the
    // answer goes through the application object, never to a view the pool's thread may find deleted.
    const quint64 generation = ++m_recentGeneration;
    // Store and id are copied into the task, so the pool's thread touches nothing of this view.
    return receivedBy(QCoreApplication::instance(), QtConcurrent::run([store = m_services.store, id = m_project.id] {
        QList<MeetRecentRow> rows;
        for (const MeetingRecord& record : store.recent(id, 5))
            rows.append({ record.id, record.title, record.startedAt, record.duration, record.taskCount });
        return rows;
    })).then(QCoreApplication::instance(), [self = QPointer(this), generation](const QList<MeetRecentRow>& rows) {
        if (self && generation == self->m_recentGeneration)
            self->m_state->setRecent(rows);
    });
}

void MeetSectionView::refresh()
{
    // The view going away may be the one whose button is being handled: it goes on the next turn.
    const auto retire = [](QPointer<QWidget>& view) {
        if (!view)
            return;
        view->hide();
        view->deleteLater();
        view = nullptr;
    };
    const std::shared_ptr<MeetSession> session = MeetRooms::shared().session(m_project.id);
    if (session) {
        // The same meeting is already on screen, so a repeated change must not rebuild its room.
        // The weak pointer allows this comparison without keeping the meeting alive.
        if (m_room && m_shown.lock() == session)
            return;
        // The helper clears the pointer it is given, but this one is a copy of another type, so
        // m_lobby has to be cleared separately.
        QPointer<QWidget> lobby = m_lobby.data();
        retire(lobby);
        m_lobby = nullptr;
        retire(m_room);
        m_room = makeRoom(session);
        m_shown = session;
        m_room->setGeometry(rect());
        m_room->show();
        transition(m_room, true);
    } else {
        if (m_lobby)
            return;
        // The old room is kept aside and m_room cleared first, so that refreshNotice already
        // treats the lobby as showing while the room fades.
        QWidget* leaving = m_room;
        m_room = nullptr;
        m_shown.reset();
        // A new lobby after each meeting, so its entrance plays again.
        m_lobby = new MeetLobbyView(m_project, *m_state, [this](MeetLobbyChoice choice) { enter(choice); }, false, this);
        m_lobby->addKey = [] { SettingsPresentation::shared().show(SettingsPane::voice); };
        m_lobby->setGeometry(rect());
        m_lobby->show();
        if (leaving)
            transition(leaving, false);
    }
    refreshNotice();
}

// The room owns its effect and its animation, so deleting the room ends both. Without a visible
// section there is nothing to animate, and the end state is set at once.
void MeetSectionView::transition(QWidget* room, bool in)
{
    // A room leaving while it still comes in leaves from where it is.
    if (m_roomTransition && m_roomTransition->parent() == room)
        m_roomTransition->stop();
    if (!isVisible()) {
        room->setGraphicsEffect(nullptr);
        if (!in) {
            // The view going away may be the one whose button is being handled: it goes on the next turn.
            room->hide();
            room->deleteLater();
        }
        return;
    }
    // With reduced motion only a short linear fade, without the scale.
    const bool still = reduceMotion();
    const qreal smallest = still ? 1 : 0.985;
    auto* effect = new MeetEntranceEffect(room);
    room->setGraphicsEffect(effect);
    // The first frame is set before the animation starts, so a room coming in is not painted once
    // at full strength.
    effect->setFrame(in ? 0 : 1, {}, in ? smallest : 1);
    auto* animation = new QVariantAnimation(room);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setDuration(still ? 120 : 300);
    animation->setEasingCurve(still ? QEasingCurve(QEasingCurve::Linear) : meetEntranceCurve());
    connect(animation, &QVariantAnimation::valueChanged, effect, [effect, smallest](const QVariant& value) {
        const qreal shown = value.toReal();
        // Scale follows the same value as the fade: halfway in, at 0.5, it is 0.985 + 0.015 × 0.5
        // = 0.9925. With reduced motion the smallest scale is 1, and it stays 1.
        effect->setFrame(shown, {}, smallest + (1 - smallest) * shown);
    });
    connect(animation, &QVariantAnimation::finished, room, [room, in] {
        if (in) {
            room->setGraphicsEffect(nullptr);
        } else {
            room->hide();
            room->deleteLater();
        }
    });
    if (!in) {
        // Over the new lobby until it has faded, and no longer clickable.
        room->setAttribute(Qt::WA_TransparentForMouseEvents);
        room->raise();
    }
    m_roomTransition = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The callback is stored in the room, so it holds the meeting weakly; a strong pointer would keep
// the meeting alive as long as its room.
QWidget* MeetSectionView::makeRoom(const std::shared_ptr<MeetSession>& session)
{
    auto* room = new MeetRoomView(session, [this, weak = std::weak_ptr(session)] {
        if (const std::shared_ptr<MeetSession> running = weak.lock())
            leave(running);
    }, false, this);
    room->changeKey = [] { SettingsPresentation::shared().show(SettingsPane::voice); };
    return room;
}

QString MeetSectionView::noticeText() const { return m_pill->isVisibleTo(this) ? m_pillText->text() : QString(); }

bool MeetSectionView::noticeSpins() const { return m_pillSpinner->isVisibleTo(m_pill); }

// A live blocking reason wins over the stored notice, and the spinner goes with that reason, the
// warning sign with any other text. The pill stays hidden while a room is up.
void MeetSectionView::refreshNotice()
{
    const std::optional<QString> reason = blockedReason();
    const std::optional<QString> text = reason ? reason : m_notice;
    const bool lobby = !m_room;
    m_pill->setVisible(lobby && text.has_value());
    if (!text)
        return;
    m_pillText->setText(*text);
    const bool spins = text == reason;
    m_pillSpinner->setVisible(spins);
    m_pillWarning->setVisible(!spins);
    // Sized after the text and symbols are settled, because the layout leaves hidden widgets out.
    // In a section 800 wide a pill of 300 then starts at 250. Raising it puts it above a lobby
    // created later.
    m_pill->adjustSize();
    m_pill->move((width() - m_pill->width()) / 2, height() - 24 - m_pill->height());
    m_pill->raise();
}

void MeetSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state->refreshKey();
    reloadRecent();
}

void MeetSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_lobby)
        m_lobby->setGeometry(rect());
    if (m_room)
        m_room->setGeometry(rect());
    refreshNotice();
}

void MeetSectionView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
