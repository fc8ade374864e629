/*
 * Runs one terminal session: it owns the view, starts and ends the program in it, and turns the
 * view's events into state with change signals. start() goes straight to startLocal() for ordinary
 * local sessions, but waits for a codebase for design ones and for tools for remote ones. Both
 * waits take a number from m_waitingStart, and an answer whose number is out of date is dropped.
 * Running counts from the moment of asking, before a process exists. Output reaches
 * outputArrived(), which marks a session out of sight as having something unseen.
 */
#include "app/Terminal/TerminalController.h"

#include "core/Agent/AgentProcessPolicy.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppPalette.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Style/TerminalTheme.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QDir>
#include <QKeyEvent>
#include <QFuture>
#include <csignal>

namespace mirovanti {

TerminalController::TerminalController(const QUuid& sessionID, const QUuid& projectID, const SessionSpec::Kind& kind,
                                       const QString& workingDirectory, const std::optional<QUuid>& claudeProfileID,
                                       const std::optional<SessionRole>& role, HarnessProvider provider,
                                       const std::optional<QUuid>& engineProfileID,
                                       const std::optional<QString>& hostID, QObject* parent)
    : QObject(parent)
    , m_sessionID(sessionID)
    , m_projectID(projectID)
    , m_kind(kind)
    , m_workingDirectory(workingDirectory)
    , m_claudeProfileID(claudeProfileID)
    , m_role(role)
    , m_provider(provider)
    , m_engineProfileID(engineProfileID)
    , m_hostID(hostID)
    , m_termView(std::make_unique<AppTerminalView>())
{
    m_termView->resize(800, 480);
    configureRenderer();
    TerminalSession& session = m_termView->session();
    connect(&session, &TerminalSession::titleChanged, this, [this](const QString& title) {
        const QString trimmed = title.trimmed();
        setReportedTitle(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
    });
    // isRunningChanged goes out here before the exit code is in place; terminate() sets the code
    // first.
    connect(&session, &TerminalSession::processEnded, this, [this](std::optional<int> status) {
        setRunning(false);
        setExitCode(status);
    });
    // A resize can make a program redraw, which arrives as output though nothing is new. The text
    // is kept so that outputArrived() can tell such a redraw from news.
    connect(&session, &TerminalSession::sizeChanged, this, [this](int rows) {
        if (!m_isVisible && !m_hasUnseenOutput)
            m_textAtResize = recentOutput(rows);
    });
    m_termView->onOutput = [this] { outputArrived(); };
    m_termView->installEventFilter(this);
    // The timer is not restarted while it runs, so chunks at 0, 100 and 240 ms give one note at
    // 250 ms, with the last 4 lines as they are then.
    m_shownNote.setSingleShot(true);
    m_shownNote.setInterval(250);
    connect(&m_shownNote, &QTimer::timeout, this, [this] {
        if (m_termView->isVisible())
            Diagnostics::note(QStringLiteral("terminal"), recentOutput(4));
    });
}

TerminalController::~TerminalController() = default;

void TerminalController::clearUnseenOutput()
{
    if (!m_hasUnseenOutput)
        return;
    m_hasUnseenOutput = false;
    Q_EMIT hasUnseenOutputChanged();
    Q_EMIT changed();
}

void TerminalController::outputArrived()
{
    // What a terminal on screen shows goes to the notes, at most every quarter second.
    if (m_termView->isVisible() && !m_shownNote.isActive())
        m_shownNote.start();
    // Runs for every chunk of output: it writes only on the first unseen one.
    if (m_isVisible || m_hasUnseenOutput)
        return;
    // While the text equals that at the resize, the output counts as a redraw and the kept text
    // stays for the next chunk. The first difference drops it and marks the output unseen.
    if (m_textAtResize) {
        if (recentOutput(m_termView->screen().rows()) == *m_textAtResize)
            return;
        m_textAtResize.reset();
    }
    m_hasUnseenOutput = true;
    Q_EMIT hasUnseenOutputChanged();
    Q_EMIT changed();
}

void TerminalController::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
    Q_EMIT changed();
}

void TerminalController::setExitCode(const std::optional<qint32>& code)
{
    if (code == m_exitCode)
        return;
    m_exitCode = code;
    Q_EMIT exitCodeChanged();
    Q_EMIT changed();
}

void TerminalController::setReportedTitle(const std::optional<QString>& title)
{
    if (title == m_reportedTitle)
        return;
    m_reportedTitle = title;
    Q_EMIT reportedTitleChanged();
    Q_EMIT changed();
}

void TerminalController::start()
{
    if (m_isRunning)
        return;
    if (m_hostID) {
        startRemote();
        return;
    }
    setExitCode(std::nullopt);
    m_isShellNow = false;
    // Set before any process exists, so a second start() during the wait does nothing and
    // terminate() can still call it off.
    setRunning(true);
    if (m_role != SessionRole::design) {
        startLocal(std::nullopt);
        return;
    }
    // With the counter at 0, start() takes 1, terminate() moves it to 2 and a new start() takes 3.
    // The late answer for 1 then finds the session running but the number changed, and does not
    // launch a second process.
    const quint64 attempt = ++m_waitingStart;
    receivedBy(this, designCodebase(m_workingDirectory))
        .then(this, [this, attempt](const std::optional<QString>& codebase) {
            if (m_isRunning && attempt == m_waitingStart)
                startLocal(codebase);
        });
}

void TerminalController::startLocal(const std::optional<QString>& codebase)
{
    const QString shell = AppSettings::shared().resolvedShell();
    m_termView->startProcess(shell, launchArguments(shell, codebase), environment(), m_workingDirectory);
}

QFuture<TerminalController::Launch> TerminalController::remoteLaunch()
{
    // Needs m_hostID, which start() has checked. Host and path must both match, as the same path
    // can exist on two hosts; without a match an empty environment goes the same way on.
    std::optional<QUuid> projectID;
    if (const ProjectStore* store = ProjectStore::current()) {
        for (const Project& project : store->projects()) {
            if (project.hostID == m_hostID && project.path == m_workingDirectory) {
                projectID = project.id;
                break;
            }
        }
    }
    QFuture<RemoteProjectCLIs::TerminalEnvironment> tools = projectID
        ? RemoteProjectCLIs::shared().terminalEnvironment(*projectID)
        : QtFuture::makeReadyFuture(RemoteProjectCLIs::TerminalEnvironment {});
    return tools.then(this, [this](const RemoteProjectCLIs::TerminalEnvironment& toolEnvironment) {
        const HostRegistry& hosts = HostRegistry::shared();
        return remoteLaunch(hosts.host(*m_hostID), hosts.states.value(*m_hostID), toolEnvironment);
    });
}

void TerminalController::startRemote()
{
    setExitCode(std::nullopt);
    setRunning(true);
    const quint64 attempt = ++m_waitingStart;
    remoteLaunch().then(this, [this, attempt](const Launch& launch) {
        // Terminated (or started again) while the tools were prepared.
        if (!m_isRunning || attempt != m_waitingStart)
            return;
        // m_workingDirectory is a path on the other host, so the program started on this machine
        // runs from the home folder.
        m_termView->startProcess(launch.executable, launch.arguments, environment(), QDir::homePath());
    });
}

void TerminalController::terminate()
{
    if (!m_isRunning)
        return;
    // Calls off a start still waiting for its answer. The exit code becomes -15, the negated
    // signal number.
    ++m_waitingStart;
    m_termView->terminate();
    setExitCode(-SIGTERM);
    setRunning(false);
}

void TerminalController::restart()
{
    // Does nothing for a session that has ended. It has to come before start(), which refuses
    // while one is running.
    terminate();
    m_termView->resetTerminal();
    start();
}

QString TerminalController::recentOutput(int lines) const
{
    return m_termView->screen().recentText(lines);
}

void TerminalController::applyAppearance()
{
    const AppSettings& settings = AppSettings::shared();
    const TerminalTheme& theme = TerminalTheme::shown(TerminalTheme::named(settings.themeName()),
                                                      settings.terminalUsesAppBackground(),
                                                      currentColorScheme() == ColorScheme::dark);
    QFont font = settings.nsFont();
    // The font comes fresh from the settings, so the scale does not build up: 12 points at 1.5
    // give 18 each time. A font sized in pixels has a point size of -1 and is left alone.
    if (m_fontScale != 1 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * m_fontScale);
    AppTerminalView& view = *m_termView;
    view.setTerminalFont(font);
    view.setAnsiColors(theme.ansi);
    view.setBackgroundColor(settings.terminalBackground());
    view.setForegroundColor(theme.foreground);
    view.setCursorColor(theme.cursor);
    view.setSelectionColor(theme.selection);
    configureRenderer();
    // A terminal on the app's background follows the window; one on a theme
    // background takes that theme's side.
    view.setPalette(settings.terminalUsesAppBackground()
                        ? QPalette()
                        : appPalette(theme.isDark ? ColorScheme::dark : ColorScheme::light));
    view.update();
}

void TerminalController::configureRenderer()
{
    m_isUsingMetal = false;
}

void TerminalController::applyClaudeProfile(const std::optional<QUuid>& profileID)
{
    if (profileID == m_claudeProfileID)
        return;
    m_claudeProfileID = profileID;
    const bool claudeCode = std::holds_alternative<SessionSpec::Kind::Claude>(m_kind.value)
        && m_provider == HarnessProvider::claude;
    // Arguments and environment are fixed at launch, so a running Claude session must start anew
    // to take up the profile; others only store it.
    if (claudeCode && m_isRunning)
        restart();
}

bool TerminalController::isAgentTabAtRest() const
{
    return !m_isShellNow && engineEnded();
}

bool TerminalController::engineEnded() const
{
    // The local process of a remote session tells nothing of the engine on the other host.
    if (!m_isRunning || m_hostID || !m_termView || !std::holds_alternative<SessionSpec::Kind::Claude>(m_kind.value))
        return false;
    const qint32 shell = m_termView->processID();
    // A tree of 1 is the shell alone; shell plus engine make 2. A pid of 0 or less covers the time
    // when running is set but no process is there yet.
    return shell > 0 && AgentProcessPolicy::tree(shell, false).size() <= 1;
}

bool TerminalController::eventFilter(QObject* watched, QEvent* event)
{
    // A line entered at the shell an agent tab fell back to: the person works in it now. Asked on
    // Return only, so typing to the engine costs no look at the processes.
    if (watched == m_termView.get() && event->type() == QEvent::KeyPress && !m_isShellNow) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && engineEnded()) {
            // Holds until the next local start(). The event is passed on, so the shell still gets
            // the Return.
            m_isShellNow = true;
            Q_EMIT changed();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirovanti
