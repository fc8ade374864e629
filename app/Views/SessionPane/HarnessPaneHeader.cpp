/*
 * Runs the strip above a conversation: its title, a badge while the session runs, and the Export,
 * Sessions and New chips. setSession() supplies the session and the navigation callbacks; after
 * that, signals from the session, the trajectory, compaction or the server connection lead to
 * refresh(), which derives everything shown from current state. Local projects also draw on the
 * trajectory and the session archive, while server projects depend on the loading phase of their
 * host. refresh() ends by choosing between one row and two, since chip texts affect the width
 * needed.
 */
#include "app/Views/SessionPane/HarnessPaneHeader.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Parts/CompactActivity.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "app/Models/HarnessPaneTab.h"
#include "app/Widgets/PaneChip.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace mirovanti {

namespace {
constexpr int paneHeadingMinimum = 140;
}

// ---- HarnessPaneHeader ---------------------------------------------------------------------------

HarnessPaneHeader::HarnessPaneHeader(ProjectStore& store, const Project& project, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    // A server project's path names nothing on this machine: it has no trajectory here.
    , m_trajectory(project.hostID ? nullptr : &TrajectoryStore::store(project.id, project.path))
{
    const QColor tint = systemColor(project.tint, palette());
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(16, 9, 12, 9);
    m_rows->setSpacing(6);

    m_heading = new QWidget(this);
    auto* heading = new QHBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(8);
    m_symbol = new SymbolView(QStringLiteral("sparkles"), 14, m_heading);
    m_symbol->setTint(tint);
    heading->addWidget(m_symbol);
    m_title = new QLabel(m_heading);
    m_title->setFont(systemFont(13, QFont::DemiBold));
    m_title->setMinimumWidth(40);
    // The Ignored policy keeps a long title from forcing the pane wider; the label takes the width
    // it is given and elideTitle() shortens the text to fit.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    heading->addWidget(m_title, 1);
    m_badge = new QLabel(m_heading);
    m_badge->setFont(systemFont(9.5, QFont::Bold));
    m_badge->setContentsMargins(7, 1, 7, 1);
    heading->addWidget(m_badge);

    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    m_export = new PaneChipButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), tint, m_actions);
    m_export->setToolTip(QStringLiteral("Export this session"));
    connect(m_export, &QAbstractButton::clicked, this, &HarnessPaneHeader::showExport);
    actions->addWidget(m_export);
    m_sessions = new PaneChipButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sessions"), tint, m_actions);
    m_sessions->setToolTip(QStringLiteral("Past sessions for this project"));
    connect(m_sessions, &QAbstractButton::clicked, this, &HarnessPaneHeader::showSessions);
    actions->addWidget(m_sessions);
    m_new = new PaneChipButton(QStringLiteral("square.and.pencil"), QStringLiteral("New"), tint, m_actions);
    m_new->setToolTip(QStringLiteral("New session (%1)")
                          .arg(QKeySequence(Qt::CTRL | Qt::Key_T).toString(QKeySequence::NativeText)));
    connect(m_new, &QAbstractButton::clicked, this, [this] {
        // The callback is empty until setSession() hands over a navigation, and calling an empty
        // std::function throws.
        if (!m_navigation.newSession)
            return;
        m_navigation.newSession();
        // Switches to the chat tab so that the new session comes into view even if another tab was
        // open.
        HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::chat);
    });
    actions->addWidget(m_new);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(m_heading, 1);
    line->addWidget(m_actions);
    m_rows->addLayout(line);

    // The archive is opened by the project's path, which has meaning just for a project on this
    // machine.
    if (!isRemote()) {
        m_archive = &SessionArchive::store(project.id, project.path);
        connect(m_archive, &SessionArchive::recordsChanged, this, &HarnessPaneHeader::refreshPicker);
        connect(m_archive, &SessionArchive::searchTextsChanged, this, &HarnessPaneHeader::refreshPicker);
    } else {
        // The host's connection and the project's list decide the title, New and the picker's list.
        const auto redraw = [this] {
            refresh();
            refreshPicker();
        };
        // The registry reports on every host, so changes of other hosts are filtered out by ID.
        connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, [this, redraw](const QString& id) {
            if (id == m_project.hostID)
                redraw();
        });
        connect(&RemoteSessionLoading::state(project.id), &RemoteSessionLoading::changed, this, redraw);
    }
    if (m_trajectory) {
        connect(m_trajectory, &TrajectoryStore::sessionsChanged, this, &HarnessPaneHeader::refresh);
        connect(m_trajectory, &TrajectoryStore::selectedSessionChanged, this, &HarnessPaneHeader::refresh);
    }
    connect(&CompactActivity::shared(), &CompactActivity::changed, this, &HarnessPaneHeader::refresh);
}

// The flag is cleared before the popover is deleted, so whatever shares the flag already reads
// false while the popover goes away.
HarnessPaneHeader::~HarnessPaneHeader()
{
    *m_alive = false;
    delete m_popover;
}

// The navigation is replaced on each call, even for the same session, because its callbacks and
// list may be new. Signal connections change just when the session does; without that check each
// call would add another connection and multiply the refreshes.
void HarnessPaneHeader::setSession(HarnessSession& session, HarnessNavigation navigation)
{
    m_navigation = std::move(navigation);
    if (m_session != &session) {
        if (m_session)
            m_session->disconnect(this);
        m_session = &session;
        connect(&session, &HarnessSession::changed, this, &HarnessPaneHeader::refresh);
    }
    refresh();
}

// For a server project the loading phase decides first, then whether the host has the session. For
// a local one, a conversation with items uses its own title; an empty one borrows the followed
// transcript's title, or the first 8 characters of its ID ("abcdef123456" gives "abcdef12"),
// unless that transcript belongs to another conversation.
QString HarnessPaneHeader::title() const
{
    if (!m_session)
        return QStringLiteral("New session");
    if (isRemote()) {
        if (RemoteSessionLoading::presentation(m_project, m_session).kind != RemoteSessionLoading::Phase::Kind::ready)
            return QStringLiteral("Server sessions");
        // Until the host has made it (its first message starts it), there is no session to name.
        return notYetOnHost() ? QStringLiteral("New session") : m_session->title();
    }
    if (!m_session->items().empty())
        return m_session->title();
    const auto followed = m_trajectory ? m_trajectory->selectedSession() : std::nullopt;
    if (!followed || followsAnotherConversation(*m_session, m_trajectory))
        return QStringLiteral("New session");
    return followed->title && !followed->title->isEmpty() ? *followed->title : followed->id.left(8);
}

// A session without a remote link gives false here, so a true result means a link exists and the
// host has not created its session yet.
bool HarnessPaneHeader::notYetOnHost() const
{
    return m_session && m_session->remoteLink && !m_session->remoteLink->created;
}

// Keeps an empty conversation from taking the title of a transcript that another conversation of
// the project owns. A shown conversation with items gives false at once, since its own title is
// used anyway.
bool HarnessPaneHeader::followsAnotherConversation(const HarnessSession& shown, const TrajectoryStore* trajectory)
{
    const std::optional<QString> followed = trajectory ? trajectory->selectedSessionID() : std::nullopt;
    if (!followed || !shown.items().empty())
        return false;
    // The followed ID is known to be set here, so a missing ID on both sides can't pass for a
    // match.
    for (const HarnessSession* other : HarnessSession::conversations(shown.projectID))
        if (other != &shown && other->claudeSessionID() == followed)
            return true;
    return false;
}

std::optional<QString> HarnessPaneHeader::followedSessionID() const
{
    return m_trajectory ? m_trajectory->selectedSessionID() : std::nullopt;
}

// Empty text means no badge, and refresh() hides the label on it. A running session reads
// "working" while busy and "live" while idle; a server session stays unbadged until its list is
// ready and the host has created it.
QString HarnessPaneHeader::badgeText() const
{
    if (!m_session || !m_session->isRunning())
        return {};
    if (isRemote()
        && (notYetOnHost()
            || RemoteSessionLoading::presentation(m_project, m_session).kind != RemoteSessionLoading::Phase::Kind::ready))
        return {};
    return m_session->isBusy() ? QStringLiteral("working") : QStringLiteral("live");
}

void HarnessPaneHeader::refresh()
{
    m_titleText = title();
    Diagnostics::note(QStringLiteral("sessionHeader"), m_titleText);
    Diagnostics::notePlace(QStringLiteral("sessionsChip"), *m_sessions);
    elideTitle();
    const QString badge = badgeText();
    // The capsule under the badge is the header's own drawing, and changes only with the badge: a refresh
    // comes with every listing of the project's transcripts (every 0.4 s while a follow waits), and beside
    // a web page each repaint composes the whole window.
    if (badge != m_badge->text())
        update();
    // Set after the comparison above: done earlier, old and new text would be equal and the
    // capsule would not be repainted. update() just schedules the paint, so that paint already
    // sees the new text.
    m_badge->setText(badge);
    m_badge->setVisible(!badge.isEmpty());
    QPalette ink = m_badge->palette();
    ink.setColor(QPalette::WindowText, systemColor(m_project.tint, palette()));
    m_badge->setPalette(ink);
    refreshChips();
    arrange();
}

// Sets icon, text and enabled state of the chips from current state. Export works with rows in the
// conversation or, failing that, with a selected trajectory session.
void HarnessPaneHeader::refreshChips()
{
    const bool hasRows = m_session && !m_session->items().empty();
    m_export->set(m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("square.and.arrow.up"),
                  m_didCopy ? QStringLiteral("Copied") : QStringLiteral("Export"), m_didCopy);
    m_export->setEnabled(hasRows || (m_trajectory && m_trajectory->selectedSession()));

    // Running compaction outranks the feedback text, which in turn replaces the normal label until
    // it is cleared.
    if (m_session && CompactActivity::shared().compacting().contains(m_session->id))
        m_sessions->set(QStringLiteral("archivebox"), QStringLiteral("Compacting…"), true);
    else if (m_compactFeedback)
        m_sessions->set(QStringLiteral("archivebox"), *m_compactFeedback, true);
    else
        m_sessions->set(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sessions"), false);

    // A local project can start a session at any time. A server project must know its session list
    // and be ready; null is passed so that the answer concerns the project, not the session now
    // shown.
    bool canStart = true;
    if (isRemote())
        canStart = RemoteSessionLoading::state(m_project.id).knowsList
            && RemoteSessionLoading::presentation(m_project, nullptr).kind == RemoteSessionLoading::Phase::Kind::ready;
    m_new->setEnabled(canStart);
}

// With chips 250 wide, one row needs 140 + 8 + 250 = 398, or a header of 426 with its side margins
// of 16 and 12; anything narrower stacks. A width of 0, before the first layout, never stacks.
void HarnessPaneHeader::arrange()
{
    // One row while the heading keeps 140 points beside the chips, else the chips below it.
    const int available = width() - m_rows->contentsMargins().left() - m_rows->contentsMargins().right();
    const bool stacked = width() > 0 && available < paneHeadingMinimum + 8 + m_actions->sizeHint().width();
    // Leaving early when nothing changes matters for more than speed: the code below assumes a
    // second row exists exactly when m_stacked was true.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    auto* first = static_cast<QHBoxLayout*>(m_rows->itemAt(0)->layout());
    first->removeWidget(m_actions);
    if (stacked) {
        auto* second = new QHBoxLayout;
        second->addStretch(1);
        second->addWidget(m_actions);
        m_rows->addLayout(second);
    } else {
        // takeAt() hands the row over without deleting it, so it is deleted here. The chips
        // survive because a layout doesn't own its widgets, and they rejoin the first row once the
        // old one is gone.
        QLayoutItem* second = m_rows->takeAt(1);
        delete second;
        first->addWidget(m_actions);
    }
}

void HarnessPaneHeader::elideTitle()
{
    // Shortened from the full title each time, not from the label's text, so a wider header brings
    // the cut part back.
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideMiddle, m_title->width()));
    m_title->setToolTip(m_titleText);
}

void HarnessPaneHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
    elideTitle();
}

void HarnessPaneHeader::paintEvent(QPaintEvent*)
{
    // The badge's capsule, in the tint.
    if (!m_badge->isVisible())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge's geometry is relative to the heading, so the heading's position is added to get
    // header coordinates. The label is a child and paints over the capsule.
    const QRectF capsule = QRectF(m_badge->geometry().translated(m_heading->pos())).adjusted(0, 2, 0, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(systemColor(m_project.tint, palette()), 0.15));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace mirovanti
