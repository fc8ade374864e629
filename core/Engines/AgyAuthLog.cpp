/*
 * Works out the signed-in account by scanning log tails for sign-in and signed-out lines. One path
 * judges the present state: logs are tried newest first until one decides, with the credential
 * files as fallback. The other spots a new sign-in: the caller records the log sizes first, and
 * later only text past those sizes is scanned. Both share one reader and one line scan.
 */
#include "core/Engines/AgyAuthLog.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace mirovanti::AgyAuthLog {

namespace {

// What a file holds from `start` (raised to its last tailBytes) to its end; none when it cannot be read.
std::optional<QString> agyLogText(const QString& path, qint64 start)
{
    const qint64 size = QFileInfo(path).size();
    // A start past the end means the log is now shorter than when it was recorded, so reading
    // begins again at 0 before the tail limit applies. For a size of 100000, a start of 90000
    // stays, while 0 or 200000 becomes 34464. The last bound keeps the offset of a short log from
    // going negative.
    const std::optional<QByteArray> bytes = readSupportFilePart(
        path, std::max({start > size ? 0 : start, size - tailBytes, qint64(0)}), largeSupportFileLimit);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

} // namespace

std::vector<LogFile> logFiles(const QString& home)
{
    std::vector<LogFile> out;
    for (const QFileInfo& entry : supportFolderEntries(home + QStringLiteral("/.gemini/antigravity-cli/log"),
                                                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                       {}, QDir::Unsorted)) {
        if (!entry.fileName().startsWith(QLatin1String("cli-")) || entry.suffix() != QLatin1String("log"))
            continue;
        const QDateTime modified = entry.lastModified();
        out.push_back({entry.filePath(), modified.isValid() ? std::optional(modified) : std::nullopt, entry.size()});
    }
    return out;
}

std::optional<QString> signedIn(const QString& logText)
{
    std::optional<QString> verdict;
    for (const QStringView line : QStringView(logText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A signed-out line cancels the sign-in before it, and a later sign-in sets it again, so
        // the order of lines decides.
        if (line.contains(signedOutLine)) {
            verdict.reset();
            continue;
        }
        const qsizetype marker = line.indexOf(signInMarker);
        if (marker < 0)
            continue;
        const QStringList words
            = line.mid(marker + signInMarker.size()).toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A marker not followed by an address leaves the earlier verdict standing.
        if (!words.isEmpty() && words.front().contains(QLatin1Char('@')))
            verdict = words.front();
    }
    return verdict;
}

Account currentAccount(const QString& home)
{
    std::vector<LogFile> logs = logFiles(home);
    std::stable_sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) {
        // A log without a date sorts last; equal dates fall back to the greater file name.
        const QDateTime aDate = a.modified.value_or(distantPast());
        const QDateTime bDate = b.modified.value_or(distantPast());
        if (aDate != bDate)
            return aDate > bDate;
        return QFileInfo(a.path).fileName() > QFileInfo(b.path).fileName();
    });
    for (const LogFile& log : logs) {
        const auto text = agyLogText(log.path, 0);
        if (!text)
            continue;
        if (auto email = signedIn(*text))
            return {true, std::move(email)};
        // Reached when no sign-in is in force: a signed-out line settles it, while a log with
        // neither line passes the question to the next older one.
        if (text->contains(signedOutLine))
            return {false, std::nullopt};
    }
    const QString legacy = home + QStringLiteral("/.gemini/");
    if (!QFileInfo::exists(legacy + QStringLiteral("oauth_creds.json")))
        return {};
    const std::optional<QByteArray> accounts = readRegularFile(legacy + QStringLiteral("google_accounts.json"));
    if (!accounts)
        return {};
    // With exceptions off, broken JSON gives a discarded value that is not an object, so the
    // answer stays undecided rather than signed out.
    const Json list = Json::parse(accounts->toStdString(), nullptr, false);
    if (list.is_object() && list.contains("active") && list["active"].is_string() && !list["active"].get<std::string>().empty())
        return {true, QString::fromStdString(list["active"].get<std::string>())};
    return {};
}

Offsets offsets(const QString& home)
{
    Offsets out;
    for (const LogFile& log : logFiles(home))
        out.insert(log.path, quint64(std::max<qint64>(QFileInfo(log.path).size(), 0)));
    return out;
}

std::optional<QString> signedIn(const QString& home, const Offsets& after)
{
    std::optional<QString> found;
    for (const LogFile& log : logFiles(home)) {
        // A log that is not in the offsets is read from 0, as all its text is new.
        const quint64 recorded = after.value(log.path, 0);
        const auto text = agyLogText(log.path, recorded > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(recorded));
        if (!text)
            continue;
        if (auto email = signedIn(*text))
            found = std::move(email);
    }
    return found;
}

} // namespace mirovanti::AgyAuthLog
