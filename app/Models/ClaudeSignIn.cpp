/*
 * Drives one Claude login from launch to confirmed account. start() launches the CLI, consume()
 * collects what it prints and moves the phase on, submitCode() writes the pasted code back, and
 * processEnded() asks the profile store for the verdict. The CLI's own text can bring a failure
 * but not a success: "Login successful" leads only to verifying, and the account must then show as
 * signed in through the store.
 */
#include "app/Models/ClaudeSignIn.h"

#include "core/Harness/HarnessText.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/SignInProcess.h"

namespace mirovanti {

ClaudeSignIn::ClaudeSignIn(EngineProfile profile, ClaudeProfiles& store)
    : BrowserSignIn(std::move(profile))
    , m_store(store)
{
}

std::shared_ptr<ClaudeSignIn> ClaudeSignIn::make(EngineProfile profile, ClaudeProfiles& store)
{
    return shared(new ClaudeSignIn(std::move(profile), store));
}

void ClaudeSignIn::setCode(const QString& code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT changed();
}

bool ClaudeSignIn::canSubmit() const
{
    return phase().kind == Phase::Kind::awaitingBrowser && !text::trimmedSpacesAndTabs(m_code).isEmpty();
}

void ClaudeSignIn::start()
{
    const std::optional<QString> executable = ClaudeProfiles::claudeExecutable();
    if (!executable) {
        setPhase(Phase::failed(missingText));
        return;
    }
    // A flag left over from an earlier run would send processEnded() to the store check instead of
    // reporting that no code was entered.
    m_code.clear();
    m_didSubmitCode = false;
    Environment environment = mirovanti::processEnvironment();
    m_store.apply(m_profile.id, environment);
    // A sign-in started from inside a Claude Code session must not think it is one.
    for (const char* name : {"CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID",
                             "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH"})
        environment.remove(QString::fromLatin1(name));
    launch(*executable, {QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")}, environment);
}

void ClaudeSignIn::submitCode()
{
    if (!canSubmit() || !process())
        return;
    const QString trimmed = m_code.trimmed();
    // Set before the write, so that an exit right after it is treated as a login to verify.
    m_didSubmitCode = true;
    setPhase({Phase::Kind::verifying, {}});
    process()->write((trimmed + QLatin1Char('\n')).toUtf8());
}

void ClaudeSignIn::consume(const QString& chunk)
{
    // The marks are looked for in the whole transcript, because a chunk can end in the middle of a
    // phrase.
    m_transcript += chunk;
    takeLink(m_transcript);
    // The link stays in the transcript, so without the test for starting each later chunk would
    // pull a verifying run back to awaiting the browser.
    if (phase().kind == Phase::Kind::starting
        && (authorizeURL() || m_transcript.contains(QLatin1String("Paste code here"))))
        setPhase({Phase::Kind::awaitingBrowser, {}});
    // A login can also complete in the browser with no code typed here; the flag then stands for
    // that, and processEnded() goes on to the store.
    if (m_transcript.contains(QLatin1String("Login successful"))) {
        m_didSubmitCode = true;
        setPhase({Phase::Kind::verifying, {}});
    }
    // Comes last so that a reported failure overrides a phase set just above.
    if (const auto failure = failureMessage(m_transcript))
        setPhase(Phase::failed(*failure));
}

void ClaudeSignIn::processEnded()
{
    // Keeps the message consume() found.
    if (phase().kind == Phase::Kind::failed)
        return;
    if (!m_didSubmitCode) {
        setPhase(Phase::failed(tail(m_transcript).value_or(QStringLiteral("Sign-in stopped before a code was entered."))));
        return;
    }
    setPhase({Phase::Kind::verifying, {}});
    m_store.refreshSignInState(m_profile.id);
    // An empty result means there is no verdict yet: the store has no entry, or its state is still
    // unknown or checking.
    confirm([this]() -> std::optional<Phase> {
        const auto found = m_store.signInState().constFind(m_profile.id);
        if (found == m_store.signInState().cend())
            return std::nullopt;
        switch (found->kind) {
        case ClaudeSignInState::Kind::signedIn: {
            const QString summary = found->account ? found->account->summary(QDateTime::currentDateTimeUtc()) : QString();
            return Phase::succeeded(summary.isEmpty() ? QStringLiteral("Signed in") : summary);
        }
        case ClaudeSignInState::Kind::signedOut:
            return Phase::failed(tail(m_transcript).value_or(QStringLiteral("Sign-in didn't complete. Check the code and try again.")));
        case ClaudeSignInState::Kind::unknown:
        case ClaudeSignInState::Kind::checking:
            break;
        }
        return std::nullopt;
    });
}

std::optional<QString> ClaudeSignIn::failureMessage(const QString& text)
{
    for (const QString& line : outputLines(text))
        if (line.startsWith(QLatin1String("Login failed")) || line.startsWith(QLatin1String("Error:")))
            return line;
    return std::nullopt;
}

std::optional<QString> ClaudeSignIn::tail(const QString& text)
{
    QString cleaned = text;
    // Only the prompt is cut, not its line, since a message printed after the prompt can share
    // that line.
    cleaned.remove(QStringLiteral("Paste code here if prompted >"));
    std::optional<QString> last;
    for (const QString& line : outputLines(cleaned))
        if (!line.isEmpty() && !line.startsWith(QLatin1String("https://")) && !line.startsWith(QLatin1String("Opening browser")))
            last = line;
    return last;
}

} // namespace mirovanti
