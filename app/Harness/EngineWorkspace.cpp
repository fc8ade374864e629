#include "app/Harness/EngineWorkspace.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/LocalHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace mirovanti {

namespace {

const QString missingWorkspaceText =
    QStringLiteral("The isolated workspace is missing. Recover its changes before starting this agent again.");
const QString noRepositoryText = QStringLiteral("Helper agents need a Git repository with a commit so their edits "
                                                "can be isolated. This project was not changed.");
// Ignored files that look like secrets (.env*, *.pem, *.key) are copied aside
// before a worktree goes.
const QStringList secretPatterns = {QStringLiteral(":(glob)**/.env*"), QStringLiteral(":(glob)**/*.pem"),
                                    QStringLiteral(":(glob)**/*.key")};

QString workspaceUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString gitText(const QByteArray& output)
{
    return QString::fromUtf8(output).trimmed();
}

QStringList nulSeparated(const QByteArray& output)
{
    return QString::fromUtf8(output).split(QChar(u'\0'), Qt::SkipEmptyParts);
}

QString resolvedPath(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

// A folder reached through a symbolic link anywhere along its path.
bool reachedThroughLink(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    return info.isSymLink() || info.canonicalFilePath() != QDir::cleanPath(info.absoluteFilePath());
}

void removeFolder(const QString& folder)
{
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        throw EngineWorkspace::Failure(QStringLiteral("Could not delete %1.").arg(folder));
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EngineWorkspace::Failure(QStringLiteral("Could not create the folder %1.").arg(folder));
}

QByteArray readWorkspaceFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineWorkspace::Failure(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

EngineWorkspace readRecord(const QString& file)
{
    const Json json = parseJson(readWorkspaceFile(file));
    return JsonDecoder(json).decode<EngineWorkspace>();
}

void writeRecord(const EngineWorkspace& workspace)
{
    writeFileAtomically(workspace.record, dumpJson(workspace.toJson()));
}

// A tree of the folder's working files, through an index of its own, so the
// real index is never written.
QString snapshot(const QString& folder, const QString& indexFolder)
{
    const QString index = indexFolder + QStringLiteral("/index-") + workspaceUuid();
    const QMap<QString, QString> environment = {{QStringLiteral("GIT_INDEX_FILE"), index}};
    try {
        EngineWorkspace::git({QStringLiteral("read-tree"), QStringLiteral("HEAD")}, folder, environment);
        EngineWorkspace::git({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")},
                             folder, environment);
        const QString tree = gitText(EngineWorkspace::git({QStringLiteral("write-tree")}, folder, environment));
        QFile::remove(index);
        return tree;
    } catch (...) {
        QFile::remove(index);
        throw;
    }
}

QString removalStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).replace(QLatin1Char(':'), QLatin1Char('-'))
        + QLatin1Char('-') + workspaceUuid();
}

} // namespace

Json EngineWorkspace::toJson() const
{
    return {{"path", path},
            {"repository", repository},
            {"projectPath", projectPath},
            {"baseline", baseline},
            {"record", QUrl::fromLocalFile(record).toString(QUrl::FullyEncoded)}};
}

EngineWorkspace EngineWorkspace::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const QUrl record(keyed.decode<QString>("record"));
    if (!record.isLocalFile())
        keyed.at("record").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("not a file URL"));
    return {keyed.decode<QString>("path"), keyed.decode<QString>("repository"), keyed.decode<QString>("projectPath"),
            keyed.decode<QString>("baseline"), record.toLocalFile()};
}

QByteArray EngineWorkspace::git(const QStringList& arguments, const QString& folder,
                                const QMap<QString, QString>& environment)
{
    HostProcessSpec spec(QStringLiteral("/usr/bin/git"));
    spec.arguments = QStringList {QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"), QStringLiteral("-c"),
                                  QStringLiteral("core.fsmonitor=false")}
        + arguments;
    // A GIT_DIR or GIT_INDEX_FILE the program inherited must not redirect git.
    spec.inheritEnvironment = false;
    for (const auto& [name, value] : ChildProcess::currentEnvironment().asKeyValueRange())
        if (!name.startsWith(QLatin1String("GIT_")))
            spec.environment.insert(name, value);
    spec.environment.insert(environment);
    spec.workingDirectory = folder;
    HostProcessResult result;
    try {
        result = LocalHost::shared().runBlocking(spec);
    } catch (const std::exception& error) {
        throw Failure(QString::fromUtf8(error.what()));
    }
    if (result.status.reason == HostExitStatus::Reason::Exit && result.status.code == 0)
        return result.stdout;
    // Standard error apart from the output, so a warning never ends up in a patch.
    QString message = QString::fromUtf8(result.stderr + result.stdout).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("git %1 failed (%2).").arg(arguments.value(0)).arg(result.status.code);
    throw Failure(message);
}

QStringList EngineWorkspace::registeredWorktrees(const QByteArray& listing)
{
    QStringList paths;
    for (const QString& line : nulSeparated(listing))
        if (line.startsWith(QLatin1String("worktree ")))
            paths << line.mid(9);
    return paths;
}

EngineWorkspace EngineWorkspace::prepare(const QString& projectPath, const QString& directory)
{
    makeFolder(directory);
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    if (QFileInfo::exists(recordFile)) {
        const EngineWorkspace stored = readRecord(recordFile);
        if (resolvedPath(projectPath) != stored.projectPath || !QFileInfo::exists(stored.path + QStringLiteral("/.git")))
            throw Failure(missingWorkspaceText);
        return stored;
    }
    const QString project = resolvedPath(projectPath);
    QString repository;
    try {
        repository = gitText(git({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, project));
    } catch (const Failure&) {
        throw Failure(noRepositoryText);
    }
    const QString tree = snapshot(repository, directory);
    const QString head = gitText(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, repository));
    const QString commit = gitText(git({QStringLiteral("-c"), QStringLiteral("user.name=Mirovanti"), QStringLiteral("-c"),
                                        QStringLiteral("user.email=workspace@mirovanti.invalid"),
                                        QStringLiteral("commit-tree"), tree, QStringLiteral("-p"), head,
                                        QStringLiteral("-m"), QStringLiteral("Mirovanti isolated workspace snapshot")},
                                       repository));
    const QString checkout = directory + QStringLiteral("/checkout");
    git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--detach"), checkout, commit}, repository);
    const EngineWorkspace workspace {checkout, repository, project, commit, recordFile};
    writeRecord(workspace);
    return workspace;
}

QString EngineWorkspace::workingPath() const
{
    QString relative = projectPath.mid(repository.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    return relative.isEmpty() ? path : path + QLatin1Char('/') + relative;
}

EngineWorkspace::Changes EngineWorkspace::changes() const
{
    const QString tree = snapshot(path, QFileInfo(record).path());
    const QByteArray patch = git(
        {QStringLiteral("diff"), QStringLiteral("--binary"), QStringLiteral("--no-ext-diff"), baseline, tree,
         QStringLiteral("--")},
        path);
    const QStringList files = nulSeparated(git(
        {QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("-z"), baseline, tree, QStringLiteral("--")},
        path));
    return {patch, files, tree};
}

EngineWorkspace EngineWorkspace::integrate() const
{
    const Changes changed = changes();
    if (changed.patch.isEmpty())
        return *this;
    const QString patchFile = QFileInfo(record).path() + QStringLiteral("/changes.patch");
    writeFileAtomically(patchFile, changed.patch);
    git({QStringLiteral("apply"), QStringLiteral("--check"), patchFile}, repository);
    git({QStringLiteral("apply"), patchFile}, repository);
    EngineWorkspace integrated = *this;
    integrated.baseline = changed.tree;
    writeRecord(integrated);
    return integrated;
}

std::optional<QString> EngineWorkspace::remove(const QString& directory)
{
    if (!QFileInfo::exists(directory) && !QFileInfo(directory).isSymLink())
        return std::nullopt;
    const QString checkout = directory + QStringLiteral("/checkout");
    if (reachedThroughLink(directory) || reachedThroughLink(checkout))
        throw Failure(QStringLiteral("Workspace cleanup refused a symbolic link: ") + directory);
    const QString artifacts = QFileInfo(directory).path() + QStringLiteral("/artifacts");
    const QString leftover = directory + QStringLiteral("/changes.patch");
    if (QFileInfo::exists(leftover)) {
        makeFolder(artifacts);
        writeFileAtomically(artifacts + QStringLiteral("/recovered-") + workspaceUuid() + QStringLiteral(".patch"),
                            readWorkspaceFile(leftover));
    }
    if (!QFileInfo::exists(checkout)) {
        removeFolder(directory);
        return std::nullopt;
    }
    const QString recordFile = directory + QStringLiteral("/workspace.json");
    EngineWorkspace workspace = readRecord(recordFile);
    workspace.path = checkout;
    workspace.record = recordFile;
    const std::optional<QString> kept = workspace.removeWorktree();
    removeFolder(directory);
    return kept;
}

std::optional<QString> EngineWorkspace::removeWorktree() const
{
    const QString stamp = removalStamp();
    const QStringList context = backupGitContext();
    const QString folder = QFileInfo(record).path();
    const QString artifacts = QFileInfo(folder).path() + QStringLiteral("/artifacts");
    const QString index = folder + QStringLiteral("/cleanup-index-") + workspaceUuid();
    const QMap<QString, QString> environment = {{QStringLiteral("GIT_INDEX_FILE"), index}};
    const auto backupGit = [&](const QStringList& arguments) { return git(context + arguments, path, environment); };
    std::optional<QString> kept;
    QString common;
    try {
        backupGit({QStringLiteral("read-tree"), baseline});
        backupGit({QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--"), QStringLiteral(".")});
        const QString tree = gitText(backupGit({QStringLiteral("write-tree")}));
        const QByteArray patch = backupGit(
            {QStringLiteral("diff"), QStringLiteral("--binary"), QStringLiteral("--no-ext-diff"), baseline, tree,
             QStringLiteral("--")});
        if (!patch.isEmpty()) {
            makeFolder(artifacts);
            kept = artifacts + QStringLiteral("/unintegrated-") + stamp + QStringLiteral(".patch");
            writeFileAtomically(*kept, patch);
        }
        const QStringList secrets = nulSeparated(backupGit(
            QStringList {QStringLiteral("ls-files"), QStringLiteral("--others"), QStringLiteral("--ignored"),
                         QStringLiteral("--exclude-standard"), QStringLiteral("-z"), QStringLiteral("--")}
            + secretPatterns));
        for (const QString& secret : secrets) {
            if (secret.endsWith(QLatin1Char('/')))
                continue;
            const QString target = artifacts + QStringLiteral("/ignored-secrets/") + stamp + QLatin1Char('/') + secret;
            const QString targetFolder = QFileInfo(target).path();
            makeFolder(targetFolder);
            for (QString made = targetFolder; made.startsWith(artifacts + QStringLiteral("/ignored-secrets"));
                 made = QFileInfo(made).path())
                QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            writeFileAtomically(target, readWorkspaceFile(path + QLatin1Char('/') + secret), 0600);
        }
        common = gitText(backupGit(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")}));
        QFile::remove(index);
    } catch (...) {
        QFile::remove(index);
        throw;
    }
    try {
        git({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--force"), path}, common);
    } catch (const Failure&) {
        const QStringList listed = registeredWorktrees(git(
            {QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"), QStringLiteral("-z")},
            common));
        if (listed.contains(QDir::cleanPath(path)) || listed.contains(resolvedPath(path)))
            throw;
        // git no longer knows the worktree: its folder goes directly.
        removeFolder(path);
    }
    if (QFileInfo::exists(record) && !QFile::remove(record))
        throw Failure(QStringLiteral("Could not delete %1.").arg(record));
    return kept;
}

QStringList EngineWorkspace::backupGitContext() const
{
    try {
        git({QStringLiteral("rev-parse"), QStringLiteral("--git-dir")}, path);
        return {};
    } catch (const Failure&) {
    }
    QString common;
    QFile link(path + QStringLiteral("/.git"));
    if (link.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(link.readAll());
        if (text.startsWith(QLatin1String("gitdir: "))) {
            const QString admin = QDir::cleanPath(QDir(path).absoluteFilePath(text.mid(8).trimmed()));
            const QString parent = QFileInfo(admin).path();
            if (QFileInfo(parent).fileName() == QLatin1String("worktrees"))
                common = QFileInfo(parent).path();
        }
    }
    if (common.isEmpty())
        common = gitText(git(
            {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"), QStringLiteral("--git-common-dir")},
            repository));
    return {QStringLiteral("--git-dir=") + common, QStringLiteral("--work-tree=") + path};
}

} // namespace mirovanti
