// Reading an agy account's sign-in from what agy leaves in its home: the
// newest log file, past the sizes noted at the last sign-out, and agy's
// older credential files.

#include "app/Models/GeminiProfiles.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

namespace {

// At most this much of a log's end is read.
constexpr qint64 agyLogReadLimit = 65536;

// These three texts are looked for anywhere in a line, so whatever stands before them does not
// matter.
const QString agyNotSignedInLine = QStringLiteral("You are not logged into Antigravity.");
const QString agyOAuthLine = QStringLiteral("OAuth: authenticated successfully as ");
const QString agyKeyringLine = QStringLiteral("ChainedAuth: authenticated via keyring");

// agy's log files in the home, in listing order.
QFileInfoList agyLogFiles(const QString& home)
{
    QFileInfoList logs;
    const QString folder = home + QStringLiteral("/.gemini/antigravity-cli/log");
    // `suffix` is what follows the last dot: cli-1.log is taken, cli-1.log.gz is not.
    for (const QFileInfo& entry : supportFolderEntries(folder, QDir::Files | QDir::NoDotAndDotDot, {}, QDir::Unsorted))
        if (entry.fileName().startsWith(QLatin1String("cli-")) && entry.suffix() == QLatin1String("log"))
            logs << entry;
    return logs;
}

} // namespace

std::optional<GeminiSignInState> GeminiProfiles::parseAuthLog(const QString& text,
                                                              const std::optional<QString>& cachedEmail)
{
    // `verdict` is what the lines so far say, and stays empty if none decides. `known` is the
    // address a later keyring line is credited to; it starts as the cached one.
    std::optional<GeminiSignInState> verdict;
    std::optional<QString> known = cachedEmail;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(agyNotSignedInLine)) {
            verdict = GeminiSignInState {GeminiSignInState::Kind::signedOut};
            // The address is forgotten as well. With a cached address, this line followed by a
            // keyring line ends in the default state, not in a sign-in with the old address.
            known.reset();
            continue;
        }
        if (const qsizetype at = line.indexOf(agyOAuthLine); at >= 0) {
            // Only the first word after the text is taken: "name@host (plan)" gives "name@host". A
            // word without an @ decides nothing here, and the line goes on to the keyring test.
            const QString rest = line.mid(at + agyOAuthLine.size()).toString().simplified();
            const QString email = rest.section(QLatin1Char(' '), 0, 0);
            if (email.contains(QLatin1Char('@'))) {
                verdict = GeminiSignInState::signedIn({email});
                known = email;
                continue;
            }
        }
        // The keyring line names no account, so the address must come from an earlier line or the
        // cache; without one the verdict is a default state rather than none.
        if (line.contains(agyKeyringLine))
            verdict = known ? GeminiSignInState::signedIn({*known}) : GeminiSignInState {};
    }
    return verdict;
}

std::optional<GeminiSignInState> GeminiProfiles::latestLogSignIn(const QString& home,
                                                                 const std::optional<QString>& cachedEmail,
                                                                 const LogOffsets& after)
{
    const QFileInfoList logs = agyLogFiles(home);
    if (logs.isEmpty())
        return std::nullopt;
    // The latest modification wins; between equals, the name that sorts last.
    const auto newest = std::max_element(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime aTime = a.lastModified(), bTime = b.lastModified();
        return aTime != bTime ? aTime < bTime : a.fileName() < b.fileName();
    });
    const QString log = newest->filePath();
    // A fresh look at the file, as it may have grown or gone since the folder was listed.
    const QFileInfo now(log);
    if (!now.exists())
        return std::nullopt;
    const qint64 size = now.size();
    // A log begun after the sign-out has no noted size and is read from 0, within the limit.
    const quint64 stored = after.value(newest->filePath(), 0);
    const qint64 cap = std::max<qint64>(size - agyLogReadLimit, 0);
    // A log shorter than at the sign-out was replaced or cut: read it anew.
    const qint64 from = quint64(size) < stored ? 0 : qint64(stored);
    // For a log of 200,000 bytes the limit starts at 134,464. With 150,000 noted at sign-out, the
    // last 50,000 bytes are read; with 100,000 noted, reading starts at 134,464, inside the part
    // that counts, so the first line may be cut. With 250,000 noted, the log was replaced and
    // `from` is 0, but the limit still holds.
    const qint64 start = std::max(cap, from);
    const std::optional<QByteArray> bytes = readSupportFilePart(log, start, size - start);
    if (!bytes)
        return std::nullopt;
    QString text = QString::fromUtf8(*bytes);
    // Reading began inside a line: it is not taken whole.
    if (start > from)
        if (const qsizetype lineEnd = text.indexOf(QLatin1Char('\n')); lineEnd >= 0)
            text.remove(0, lineEnd + 1);
    // When nothing was written since the sign-out, the text is empty and the result is none, which
    // leaves the decision to the caller's other sources.
    return parseAuthLog(text, cachedEmail);
}

GeminiProfiles::LogOffsets GeminiProfiles::logOffsets(const QString& home)
{
    LogOffsets offsets;
    // The keys are the paths `latestLogSignIn` looks up, so both must be given the home spelled
    // alike; another spelling would find no noted size.
    for (const QFileInfo& log : agyLogFiles(home))
        offsets.insert(log.filePath(), quint64(std::max<qint64>(log.size(), 0)));
    return offsets;
}

GeminiSignInState GeminiProfiles::legacySignIn(const QString& home)
{
    const QString folder = home + QStringLiteral("/.gemini/");
    const QString credentials = folder + QStringLiteral("oauth_creds.json");
    // Only a missing credentials file means signed out. One that exists but cannot be read as a
    // regular file gives the default state, since it proves neither.
    if (!readRegularFile(credentials))
        return QFileInfo::exists(credentials) ? GeminiSignInState {}
                                              : GeminiSignInState {GeminiSignInState::Kind::signedOut};
    const std::optional<QByteArray> accounts = readRegularFile(folder + QStringLiteral("google_accounts.json"));
    if (!accounts)
        return {};
    try {
        const Json root = parseJson(*accounts);
        // A root that is not an object is treated like one without `active`.
        const auto active = root.is_object() ? root.find("active") : root.end();
        if (active != root.end() && active->is_string()) {
            const QString email = QString::fromStdString(active->get<std::string>());
            // An address of nothing but spaces names no account.
            if (!email.trimmed().isEmpty())
                return GeminiSignInState::signedIn({email});
        }
    } catch (const DecodeError&) {
    }
    // Reached when the accounts file is broken or names no active account: credentials exist, but
    // whose they are is not known.
    return {};
}

} // namespace mirovanti
