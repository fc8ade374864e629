#include "Sessions/EngineSessionDiscovery.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace mirovanti::EngineSessionDiscovery {

namespace {

QStringList regularFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The project folder as given and with its links resolved: a session made
// through either path belongs to it.
QStringList projectPaths(const QString& projectPath)
{
    QStringList paths = {QDir::cleanPath(projectPath)};
    const QString resolved = QFileInfo(projectPath).canonicalFilePath();
    if (!resolved.isEmpty() && !paths.contains(resolved))
        paths << resolved;
    return paths;
}

std::optional<DiscoveredSession> claudeSession(const QString& cliID, const EngineSessionHome& home,
                                               const QString& projectPath)
{
    for (const QString& path : projectPaths(projectPath)) {
        const QString folder = home.path + QStringLiteral("/projects/") + claudeSlug(path);
        const QString transcript = folder + QLatin1Char('/') + cliID + QStringLiteral(".jsonl");
        if (!QFileInfo(transcript).isFile())
            continue;
        DiscoveredSession session {HarnessProvider::claude, cliID, home, transcript, {transcript}, path};
        session.files << regularFilesBelow(folder + QLatin1Char('/') + cliID);
        return session;
    }
    return std::nullopt;
}

// The "session_meta" payload on the first lines of a Codex rollout.
std::optional<Json> codexMeta(const QString& file)
{
    QFile rollout(file);
    if (!rollout.open(QIODevice::ReadOnly))
        return std::nullopt;
    qint64 read = 0;
    while (!rollout.atEnd() && read < 1024 * 1024) {
        const QByteArray line = rollout.readLine();
        read += line.size();
        try {
            const Json object = parseJson(line.trimmed());
            if (object.is_object() && object.value("type", "") == "session_meta" && object.contains("payload")
                && object["payload"].is_object())
                return object["payload"];
        } catch (const DecodeError&) {
        }
    }
    return std::nullopt;
}

std::optional<DiscoveredSession> codexSession(const QString& cliID, const EngineSessionHome& home,
                                              const QString& projectPath)
{
    const QStringList projects = projectPaths(projectPath);
    for (const char* folder : {"/sessions", "/archived_sessions"}) {
        for (const QString& file : regularFilesBelow(home.path + QLatin1String(folder))) {
            if (!file.endsWith(cliID + QStringLiteral(".jsonl")))
                continue;
            const auto meta = codexMeta(file);
            if (!meta || meta->value("id", "") != cliID.toStdString() || !(*meta)["cwd"].is_string())
                continue;
            const QString cwd = QString::fromStdString((*meta)["cwd"].get<std::string>());
            if (projects.contains(QDir::cleanPath(cwd)))
                return DiscoveredSession {HarnessProvider::codex, cliID, home, file, {file}, cwd};
        }
    }
    return std::nullopt;
}

} // namespace

QString claudeSlug(const QString& projectPath)
{
    QString slug;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, projectPath);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; start = next, next = finder.toNextBoundary()) {
        const QString character = projectPath.mid(start, next - start);
        slug += QChar::isLetterOrNumber(character.toUcs4().value(0)) ? character : QStringLiteral("-");
    }
    return slug;
}

bool safeID(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\\'));
}

std::optional<DiscoveredSession> locate(HarnessProvider provider, const QString& cliID,
                                        const std::vector<EngineSessionHome>& homes, const QString& projectPath)
{
    if (!safeID(cliID))
        return std::nullopt;
    for (const EngineSessionHome& home : homes) {
        if (home.provider != provider)
            continue;
        std::optional<DiscoveredSession> found;
        if (provider == HarnessProvider::claude)
            found = claudeSession(cliID, home, projectPath);
        else if (provider == HarnessProvider::codex)
            found = codexSession(cliID, home, projectPath);
        if (found)
            return found;
    }
    return std::nullopt;
}

} // namespace mirovanti::EngineSessionDiscovery
