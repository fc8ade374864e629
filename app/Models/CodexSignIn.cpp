/*
 * Runs `codex login` in one of its three forms and follows it to a confirmed account. The start
 * methods and submitKey() go through run(), which launches the CLI for the profile; consume()
 * turns its output into a link, device-code text and phases, and processEnded() leaves the verdict
 * to the profile store. Whether m_deviceAuthOutput holds a value decides if output is mirrored for
 * display, so it is set before each browser or device run. cancel() also deals with login servers
 * that outlive the CLI.
 */
#include "app/Models/CodexSignIn.h"

#include "core/Brisenta/ExecutableLookup.h"
#include "core/Harness/HarnessText.h"
#include "core/System/PortListeners.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/SignInProcess.h"

#include <QDir>
#include <QRegularExpression>
#include <csignal>

namespace mirovanti {

namespace {

QString withoutColourCodes(const QString& text)
{
    // Matches an escape character, "[", digits and semicolons, then one letter: ESC[1;32mDone
    // ESC[0m becomes "Done ".
    static const QRegularExpression colourCodes(QStringLiteral("\x1B\\[[0-9;]*[A-Za-z]"));
    return QString(text).remove(colourCodes);
}

} // namespace

CodexSignIn::CodexSignIn(EngineProfile profile, CodexProfiles& store)
    : BrowserSignIn(std::move(profile))
    , m_store(store)
{
}

std::shared_ptr<CodexSignIn> CodexSignIn::make(EngineProfile profile, CodexProfiles& store)
{
    return shared(new CodexSignIn(std::move(profile), store));
}

void CodexSignIn::setAPIKey(const QString& key)
{
    if (m_apiKey == key)
        return;
    m_apiKey = key;
    Q_EMIT changed();
}

void CodexSignIn::setDeviceAuthOutput(const std::optional<QString>& text)
{
    if (m_deviceAuthOutput == text)
        return;
    m_deviceAuthOutput = text;
    Q_EMIT changed();
}

QString CodexSignIn::accountText(const QString& method, const std::optional<QString>& maskedKey)
{
    QString text = method;
    // Method "API key" with masked key "ab***" gives "API key · ab***"; an empty method without a
    // key gives "Signed in".
    if (maskedKey && !maskedKey->isEmpty())
        text += QStringLiteral(" · ") + *maskedKey;
    return text.isEmpty() ? QStringLiteral("Signed in") : text;
}

bool CodexSignIn::canSubmitKey() const
{
    return phase().kind == Phase::Kind::awaitingBrowser && !text::trimmedSpacesAndTabs(m_apiKey).isEmpty();
}

void CodexSignIn::run(const QStringList& arguments, const std::optional<QString>& input)
{
    const auto executable = ExecutableLookup::which(QStringLiteral("codex"), std::nullopt, QDir::homePath());
    if (!executable) {
        setPhase(Phase::failed(missingText));
        return;
    }
    Environment environment = EngineProfileStore::processEnvironment();
    m_store.apply(m_profile.id, environment);
    // A failed launch leaves nothing to write to. Without input the CLI's input stays open.
    if (!launch(*executable, arguments, environment) || !input)
        return;
    // The key goes only through the CLI's input, never its arguments or environment.
    process()->write(input->toUtf8());
    // The end of input tells a CLI that reads to the end that the key is complete.
    process()->closeInput();
}

void CodexSignIn::startBrowserLogin()
{
    // No value here keeps consume() from showing the browser login's output as device-code text.
    setDeviceAuthOutput(std::nullopt);
    run({QStringLiteral("login")});
}

void CodexSignIn::startDeviceLogin()
{
    // More than a placeholder: consume() mirrors output only while this holds a value.
    setDeviceAuthOutput(deviceStartText);
    run({QStringLiteral("login"), QStringLiteral("--device-auth")});
}

void CodexSignIn::submitKey()
{
    const QString key = m_apiKey.trimmed();
    if (key.isEmpty())
        return;
    run({QStringLiteral("login"), QStringLiteral("--with-api-key")}, key + QLatin1Char('\n'));
    // run() can already have failed, for instance with no `codex` found, and that message must not
    // be replaced by verifying.
    if (phase().kind != Phase::Kind::failed)
        setPhase({Phase::Kind::verifying, {}});
}

void CodexSignIn::cancel()
{
    // Without a live process there is no family to look up, so the base class does all the work.
    if (!process() || !process()->isRunning()) {
        BrowserSignIn::cancel();
        return;
    }
    // Who the run started is read while it still runs: once it ends, what it
    // left behind no longer descends from it.
    const std::vector<PortListeners::Identity> family = PortListeners::family(process()->pid());
    BrowserSignIn::cancel();
    // Passing the family as well as the port ties the signal to what this run started, rather than
    // to whatever listens on 1455.
    const std::vector<qint32> signalled = PortListeners::signalListeners(family, loginPort, SIGTERM);
    Q_EMIT loginPortReleased(QList<qint32>(signalled.begin(), signalled.end()));
}

void CodexSignIn::consume(const QString& chunk)
{
    m_transcript += chunk;
    // Keeps the newest text: 8000 characters plus a chunk of 500 make 8500, and the oldest 308 are
    // dropped.
    if (m_transcript.size() > transcriptLimit)
        m_transcript = m_transcript.right(transcriptLimit);
    // Stripped from the joined transcript, since a colour code can be split between two chunks.
    const QString plain = withoutColourCodes(m_transcript);
    if (m_deviceAuthOutput)
        setDeviceAuthOutput(plain);
    // A coloured link ends at its colour code, which is no part of it.
    takeLink(plain, QStringLiteral(">"));
    // An API-key run is already verifying once submitKey() returns, so later output does not move
    // it back to awaiting the browser.
    if (phase().kind == Phase::Kind::starting && (authorizeURL() || m_transcript.contains(QLatin1String("localhost:1455"))))
        setPhase({Phase::Kind::awaitingBrowser, {}});
    if (const auto failure = failureMessage(m_transcript))
        setPhase(Phase::failed(*failure));
}

void CodexSignIn::processEnded()
{
    // A failure read from the output is more precise than what the store could tell, so it stands.
    if (phase().kind == Phase::Kind::failed)
        return;
    setPhase({Phase::Kind::verifying, {}});
    m_store.refreshSignInState(m_profile.id);
    // An empty result means no verdict yet, as for a missing entry or a check still under way.
    confirm([this]() -> std::optional<Phase> {
        const auto found = m_store.signInState().constFind(m_profile.id);
        if (found == m_store.signInState().cend())
            return std::nullopt;
        switch (found->kind) {
        case CodexSignInState::Kind::signedIn:
            m_store.refreshDirectorySize(m_profile.id);
            return Phase::succeeded(found->account ? accountText(found->account->method, found->account->maskedKey)
                                                   : accountText({}, std::nullopt));
        case CodexSignInState::Kind::signedOut:
            return Phase::failed(tail(m_transcript).value_or(QStringLiteral("Sign-in didn't complete. Try again.")));
        case CodexSignInState::Kind::unknown:
        case CodexSignInState::Kind::checking:
            break;
        }
        return std::nullopt;
    });
}

std::optional<QString> CodexSignIn::failureMessage(const QString& text)
{
    for (const QString& line : outputLines(text))
        if (line.startsWith(QLatin1String("Error:")) || line.startsWith(QLatin1String("error:")))
            return line;
    return std::nullopt;
}

std::optional<QString> CodexSignIn::tail(const QString& text)
{
    // The sign-in link on a line of its own and the login server's banner
    // say nothing of why it failed; a line with an address inside may.
    static const QRegularExpression addressAlone(QStringLiteral("^<?https?://\\S+?>?$"));
    std::optional<QString> last;
    // Colour codes go first; a line that opens with one would match neither the link pattern nor
    // the banner text.
    for (const QString& line : outputLines(withoutColourCodes(text))) {
        const QString trimmed = line.trimmed();
        // The pattern cannot cross a space, so an address alone, bare or in angle brackets, is
        // skipped, while a sentence with an address in it is kept.
        if (!trimmed.isEmpty() && !addressAlone.match(trimmed).hasMatch()
            && !trimmed.startsWith(QLatin1String("Starting local login")))
            last = trimmed;
    }
    return last;
}

} // namespace mirovanti
