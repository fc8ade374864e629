/*
 * Holds the sign-in facts of each engine and interprets what a sign-in prints to its terminal. The
 * facts sit in one SignInEngine per engine, which the command builders and the address scoring
 * share. The readers of output take the raw terminal text and pass it through plain before they
 * search it; hyperlinks alone works on the raw text, because plain removes the sequences that
 * carry the links. authorizeURL gathers addresses from both forms, filters them with openable and
 * keeps the best score. The last functions sort transcript notes into sign-in cards, hidden echoes
 * and unrelated notes. Nothing is remembered between calls, so each answer depends only on the
 * text given.
 */
#include "core/Engines/EngineSignInOutput.h"

#include "core/Foundation/ShellQuote.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessText.h"

#include <QRegularExpression>

namespace mirovanti::EngineSignInOutput {

namespace {

const QString signInGoogleAccounts = QStringLiteral("accounts.google.com");

struct SignInEngine {
    const char* binary;
    QStringList arguments;
    const char* cliName;
    // The environment variable that command sets to a profile's own folder, which lies under
    // profileFolder in the home directory. For agy it is HOME itself.
    const char* profileVariable;
    const char* profileFolder;
    // Hosts that score as the engine's own, each with its subdomains.
    QStringList domains;
};

// The facts are function-local statics, so the reference stays valid for callers. The gemini
// engine is served by the program agy.
const SignInEngine& signInEngine(HarnessProvider engine)
{
    static const SignInEngine claude {"claude",
                                      {QStringLiteral("auth"), QStringLiteral("login"), QStringLiteral("--claudeai")},
                                      "Claude",
                                      "CLAUDE_CONFIG_DIR",
                                      ".claude-profiles",
                                      {QStringLiteral("claude.ai"), QStringLiteral("claude.com"),
                                       QStringLiteral("anthropic.com")}};
    static const SignInEngine codex {"codex",
                                     {QStringLiteral("login"), QStringLiteral("--device-auth")},
                                     "Codex",
                                     "CODEX_HOME",
                                     ".codex-profiles",
                                     {QStringLiteral("auth.openai.com"), QStringLiteral("openai.com"),
                                      QStringLiteral("chatgpt.com")}};
    static const SignInEngine agy {"agy", {}, "agy", "HOME", ".gemini-profiles",
                                   {signInGoogleAccounts, QStringLiteral("google.com")}};
    switch (engine) {
    case HarnessProvider::claude:
        return claude;
    case HarnessProvider::codex:
        return codex;
    case HarnessProvider::gemini:
        break;
    }
    return agy;
}

// The ESC and BEL characters stand in the patterns as themselves.
const QRegularExpression& osc8Pattern()
{
    // Capture 1 is the link's target. The sequence may end in BEL or in ESC and a backslash, and
    // both ends must be accepted.
    static const QRegularExpression pattern(QStringLiteral("\x1B\\]8;[^;\x07\x1B]*;([^\x07\x1B]*)(?:\x07|\x1B\\\\)"));
    return pattern;
}

const QRegularExpression& sgrPattern()
{
    // Colour codes and operating system commands, which take no room on the screen. plain deletes
    // them without a space, so a colour change inside an address does not split it.
    static const QRegularExpression pattern(QStringLiteral("\x1B\\[[0-9;:]*m|\x1B\\][^\x07\x1B]*(?:\x07|\x1B\\\\)"));
    return pattern;
}

const QRegularExpression& controlsPattern()
{
    // The alternative for operating system commands must come first: the last one also matches ESC
    // and "]", and would leave the command's body behind as text. It leaves out "[", which belongs
    // to the cursor and screen sequences.
    static const QRegularExpression pattern(QStringLiteral(
        "\x1B\\][^\x07\x1B]*(?:\x07|\x1B\\\\)|\x1B\\[[0-?]*[ -/]*[@-~]|\x1B[()][0-9A-Za-z]|\x1B[@-Z\\\\-_]"));
    return pattern;
}

const QRegularExpression& urlPattern()
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s\"'<>`]+"));
    return pattern;
}

const QRegularExpression& devicePattern()
{
    // The look-around tests refuse a piece of a longer token: ABCD-12345 matches, but nothing in
    // ABCD-1234-EFGH does.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9-])[A-Z0-9]{4,5}-[A-Z0-9]{4,6}(?![A-Za-z0-9-])"));
    return pattern;
}

// Names that pass go into the shell command as they are; others are quoted. Works on whole code
// points, so a letter stored as a surrogate pair is judged as one letter.
bool isPlainProfileName(const QString& name)
{
    for (const char32_t c : name.toUcs4())
        if (!QChar::isLetterOrNumber(c) && c != U'-' && c != U'_' && c != U'.')
            return false;
    return true;
}

// Compares case as it stands, so callers lower the text first and pass words in lower case.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

// The address pattern also takes the punctuation of the sentence around it. For an address
// followed by ")." both characters are cut.
QString trimmedAddressEnds(QString text)
{
    static const QString ends = QStringLiteral(".,;)]");
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && ends.contains(text[start]))
        ++start;
    while (end > start && ends.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::optional<QString> command(HarnessProvider engine, const std::optional<QString>& profile)
{
    const SignInEngine& facts = signInEngine(engine);
    // agy has no login subcommand here; started bare, it asks for the sign-in itself.
    const QString base = engine == HarnessProvider::gemini ? QString::fromLatin1(facts.binary)
                                                           : QString::fromLatin1(facts.binary) + QStringLiteral(" login");
    if (!profile)
        return base;
    const QString& name = *profile;
    // The name becomes one folder below the profiles folder, so names that would point elsewhere
    // are refused before the command is built.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return std::nullopt;
    // Profile "work" for Codex gives "CODEX_HOME=~/.codex-profiles/work codex login". Only the
    // name is quoted, since a shell does not expand a quoted tilde. The arguments are filled in by
    // a single call, so a "%1" inside a name is not replaced in turn.
    return QStringLiteral("%1=~/%2/%3 %4")
        .arg(QLatin1String(facts.profileVariable), QLatin1String(facts.profileFolder),
             isPlainProfileName(name) ? name : shellQuoted(name), base);
}

QString binary(HarnessProvider engine)
{
    return QString::fromLatin1(signInEngine(engine).binary);
}

QStringList arguments(HarnessProvider engine)
{
    return signInEngine(engine).arguments;
}

QString cliName(HarnessProvider engine)
{
    return QString::fromLatin1(signInEngine(engine).cliName);
}

QString plain(const QString& raw)
{
    QString text = raw;
    // The order matters. Colours vanish first, then the remaining sequences, such as cursor moves,
    // become spaces so that the words they separated do not run together.
    text.remove(sgrPattern());
    text.replace(controlsPattern(), QStringLiteral(" "));
    // Pairs are turned before lone carriage returns, otherwise each CRLF would give two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A control character is a character of its own, so dropping the code
    // units below U+0020 drops exactly those characters.
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'); });
    return text;
}

QStringList hyperlinks(const QString& raw)
{
    QStringList out;
    // A link is closed by the same sequence with an empty target, which is skipped.
    for (auto it = osc8Pattern().globalMatch(raw); it.hasNext();)
        if (const QString target = it.next().captured(1); !target.isEmpty())
            out << target;
    return out;
}

// An unrelated host scores 1, or 2 with a sign-in word in its address; one of the engine's domains
// scores 3, or 4 with such a word. The zero cases return first, so no domain or word can lift
// them.
int score(HarnessProvider engine, const QUrl& url)
{
    const QString host = url.host().toLower();
    const QString address = url.toString().toLower();
    if (host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")))
        return 0;
    if (containsAny(address, {"telemetry", "/docs", "privacy", "terms"}))
        return 0;
    int points = 1;
    for (const QString& domain : signInEngine(engine).domains)
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            points = 3;
    if (containsAny(address, {"oauth", "authorize", "device", "login", "signin", "auth"}))
        ++points;
    return points;
}

std::optional<QUrl> openable(HarnessProvider engine, const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    // Reached only with a web address that has a host, so a score of 0 here means a local or
    // documentation page.
    if (score(engine, url) < 1)
        return std::nullopt;
    return url;
}

std::optional<QUrl> authorizeURL(HarnessProvider engine, const QString& raw)
{
    // Link targets are listed before printed addresses. With the strict comparison below, the
    // first of equal scores stays chosen.
    QStringList candidates = hyperlinks(raw);
    const QString text = plain(raw);
    for (auto it = urlPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // An address that runs to the end may still be arriving.
        if (match.capturedEnd() < text.size())
            candidates << trimmedAddressEnds(match.captured());
    }
    std::optional<QUrl> chosen;
    int best = 0;
    for (const QString& candidate : candidates)
        if (const auto url = openable(engine, candidate))
            if (const int points = score(engine, *url); points > best) {
                best = points;
                chosen = url;
            }
    return chosen;
}

std::optional<QString> deviceCode(HarnessProvider engine, const QString& raw)
{
    if (engine != HarnessProvider::codex)
        return std::nullopt;
    // Addresses are blanked before the search, since their paths and parameters can hold pieces
    // shaped like a code.
    QString text = plain(raw);
    text.replace(urlPattern(), QStringLiteral(" "));
    std::optional<QString> last;
    // Requiring a letter skips plain number pairs such as 1234-5678. The last match wins, so a
    // newly issued code replaces an earlier one.
    for (auto it = devicePattern().globalMatch(text); it.hasNext();)
        if (const QString code = it.next().captured(); std::any_of(code.begin(), code.end(), [](QChar c) { return c.isLetter(); }))
            last = code;
    return last;
}

bool wantsCode(HarnessProvider engine, const QString& raw)
{
    const QString text = plain(raw).toLower();
    switch (engine) {
    case HarnessProvider::claude:
        return containsAny(text, {"paste code here", "authorization code"});
    case HarnessProvider::codex:
        // With the device sign-in the code goes from the terminal to the page, so nothing is
        // pasted back.
        return false;
    case HarnessProvider::gemini:
        break;
    }
    return containsAny(text, {"authorization code", "paste the code", "enter the code"});
}

std::optional<QString> failure(const QString& raw)
{
    const QStringList lines = plain(raw).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Read from the end, so the latest failure is reported when several attempts have left their
    // lines.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = text::trimmedSpacesAndTabs(*line);
        if (trimmed.startsWith(QLatin1String("Login failed")) || trimmed.startsWith(QLatin1String("Error:"))
            || containsAny(trimmed.toLower(),
                           {"authentication interrupted", "authentication failed", "code expired", "timed out"}))
            return text::leadingCharacters(trimmed, 240);
    }
    return std::nullopt;
}

QString redact(const QString& text, const QStringList& secrets)
{
    QString out = text;
    // Shorter secrets are left in place, because replacing one to three characters would also hit
    // ordinary text.
    for (const QString& secret : secrets)
        if (secret.size() >= 4)
            out.replace(secret, QStringLiteral("[redacted]"));
    return out;
}

QByteArray pasteBytes(const QString& code, bool bracketed)
{
    QString text = code.trimmed();
    if (bracketed)
        text = QStringLiteral("\x1B[200~") + text + QStringLiteral("\x1B[201~");
    // The carriage return stands after the closing paste marker, so the terminal program takes it
    // as the Enter key and not as part of the pasted code.
    return (text + QLatin1Char('\r')).toUtf8();
}

bool isAgySignInPrompt(const QString& text)
{
    const QString lower = text.toLower();
    if (lower.contains(signInGoogleAccounts + QStringLiteral("/o/oauth2")))
        return true;
    return containsAny(lower, {"visit the following url", "waiting for authentication", "paste the authorization code",
                               "authentication interrupted", "not logged into antigravity"});
}

// Only error notes qualify. The "Not signed in" opening gives a card whatever follows. Of agy's
// prompts, one with an https address or "not logged into" gives a card; the rest, such as "Waiting
// for authentication", are hidden.
NoteRole noteRole(const HarnessItem& item)
{
    if (item.kind() != HarnessItem::Kind::note || !item.isError())
        return NoteRole::none;
    if (item.text().startsWith(QStringLiteral("Not signed in \u2014 ")))
        return NoteRole::card;
    if (!isAgySignInPrompt(item.text()))
        return NoteRole::none;
    if (item.text().contains(QLatin1String("https://")) || item.text().toLower().contains(QLatin1String("not logged into")))
        return NoteRole::card;
    return NoteRole::hidden;
}

std::optional<QString> phoneText(const HarnessItem& item, HarnessProvider engine)
{
    switch (noteRole(item)) {
    case NoteRole::none:
        return std::nullopt;
    case NoteRole::hidden:
        // An empty string, not none: the caller must be able to tell a note to suppress from one
        // that has nothing to do with signing in.
        return QString();
    case NoteRole::card:
        break;
    }
    return cliName(engine)
           + QStringLiteral(" is not signed in on this server. On this computer, open the project's Settings \u2192 Engines "
                            "and choose \u201CSign in on \u2026\u201D, then send your message again.");
}

} // namespace mirovanti::EngineSignInOutput
