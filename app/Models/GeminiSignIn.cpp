/*
 * Signs in by running agy in the given terminal and polling its logs until a signed-in account
 * turns up. start() notes the log offsets, launches agy and starts the timer; checkSignIn() then
 * runs on each tick and once more when the process ends. The phase leaves running at most once,
 * for success or failure, and m_processRunning tells an end that agy came to by itself from a stop
 * that cancel() asked for.
 */
#include "app/Models/GeminiSignIn.h"

#include "core/Brisenta/ExecutableLookup.h"
#include "core/Terminal/TerminalSession.h"

#include <QDir>

namespace mirovanti {

GeminiSignIn::GeminiSignIn(EngineProfile profile, TerminalSession& terminal, GeminiProfiles& store, QObject* parent)
    : QObject(parent)
    , m_profile(std::move(profile))
    , m_terminal(terminal)
    , m_store(store)
{
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GeminiSignIn::checkSignIn);
    connect(&m_terminal, &TerminalSession::processEnded, this, &GeminiSignIn::processTerminated);
}

QString GeminiSignIn::home() const
{
    if (m_profile.id == GeminiProfiles::defaultProfileIdentifier)
        return QDir::homePath();
    return m_profile.resolvedDirectory().value_or(QDir::homePath());
}

void GeminiSignIn::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString folder = home();
    // Taken before the launch, so a sign-in already in the logs cannot count as this one.
    m_logOffsets = GeminiProfiles::logOffsets(folder);
    const auto executable = ExecutableLookup::which(QStringLiteral("agy"), std::nullopt, QDir::homePath());
    if (!executable) {
        setPhase({Phase::Kind::failed, missingText});
        return;
    }
    if (m_profile.id != GeminiProfiles::defaultProfileIdentifier && m_profile.resolvedDirectory())
        GeminiProfiles::prepareDirectory(folder);
    Environment environment = GeminiProfiles::processEnvironment();
    m_store.apply(m_profile.id, environment);
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    if (!environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // Set before the launch, because processTerminated() ignores an end that arrives while this is
    // false.
    m_processRunning = true;
    m_terminal.start({*executable, {}, environment, folder});
    m_timer.start();
}

void GeminiSignIn::checkSignIn()
{
    if (m_phase.kind != Phase::Kind::running)
        return;
    const auto state = GeminiProfiles::latestLogSignIn(home(), std::nullopt, m_logOffsets);
    if (!state || state->kind != GeminiSignInState::Kind::signedIn || !state->account)
        return;
    const QString email = state->account->email;
    setPhase({Phase::Kind::succeeded, email});
    cancel();
    m_store.recordSignIn(email, m_profile.id);
    m_store.refreshDirectorySize(m_profile.id);
}

void GeminiSignIn::cancel()
{
    m_started = true;
    m_timer.stop();
    if (m_processRunning) {
        // Cleared before terminate(), so the end this causes is ignored and not reported as agy
        // closing early.
        m_processRunning = false;
        m_terminal.terminate();
    }
}

void GeminiSignIn::submitCode(const QString& code)
{
    if (m_phase.kind != Phase::Kind::running || !m_processRunning)
        return;
    submitCode(code, m_terminal);
}

void GeminiSignIn::submitCode(const QString& code, TerminalSession& terminal)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return;
    // Pasted, so a program that asked for bracketed pastes gets the marks.
    terminal.screen().paste(trimmed);
    // Sent apart from the paste, so the return falls outside any paste marks and works as Enter.
    terminal.screen().sendText(QStringLiteral("\r"));
}

void GeminiSignIn::processTerminated()
{
    if (!m_processRunning)
        return;
    m_processRunning = false;
    // agy may log the sign-in and quit between two ticks, 2000 ms apart; without this last read
    // that would end as a failure.
    checkSignIn();
    if (m_phase.kind == Phase::Kind::running) {
        cancel();
        setPhase({Phase::Kind::failed, closedText});
    }
}

void GeminiSignIn::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT changed();
}

} // namespace mirovanti
