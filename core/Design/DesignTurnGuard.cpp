#include "core/Design/DesignTurnGuard.h"

#include "core/Design/WorkDesignContext.h"
#include "core/Harness/EngineTurnRecord.h"
#include "core/Harness/HarnessItem.h"
#include "core/Host/HostFiles.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

using Status = DesignTurnDiff::Status;
using GuardState = DesignTurnGuard::Snapshot::State;

const QLatin1String catalogFolder(".mirovanti/design/");

Status statusOfCode(const QString& code)
{
    if (code == QLatin1String("??"))
        return Status::untracked;
    if (code.contains(QLatin1Char('D')))
        return Status::deleted;
    if (code.startsWith(QLatin1Char('A')))
        return Status::added;
    return Status::modified;
}

// This machine answers on the calling thread; a server's answers are awaited,
// which is why the guard's work never runs on the main thread.
HostGitResult runGuardGit(ProjectHost& host, const QStringList& arguments, const QString& directory)
{
    if (auto* blocking = dynamic_cast<BlockingProjectHost*>(&host))
        return blocking->gitBlocking(arguments, directory, DesignTurnGuard::environment());
    return awaitHostResult(host.git(arguments, directory, DesignTurnGuard::environment()));
}

QThreadPool* guardPool(const ProjectHost& host)
{
    return host.isRemote() ? &HostFiles::waitingPool() : QThreadPool::globalInstance();
}

// Empty, absolute, or climbing out through "..".
bool isOutsidePath(const QString& path)
{
    return path.isEmpty() || path.startsWith(QLatin1Char('/'))
        || path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QLatin1String(".."));
}

// Every folder from the Work root down to the path's own is a real folder, so
// a folder swapped for a link since the snapshot cannot lead the removal out.
bool liesInRealFolders(HostFiles& files, const QString& workRoot, const QString& path)
{
    QString folder = workRoot;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        folder += QLatin1Char('/') + pieces[i];
        if (files.stat(folder).kind != HostFileKind::Directory)
            return false;
    }
    return true;
}

class RevertRefusal : public Error {
public:
    using Error::Error;
};

void removeCreated(HostFiles& files, const QString& workRoot, const QString& path)
{
    const QString full = workRoot + QLatin1Char('/') + path;
    ProjectHost& host = files.host();
    const HostExistence found = host.existence(full);
    if (found.kind == HostExistence::Kind::Exists && found.isDirectory)
        throw RevertRefusal(QStringLiteral("is a folder, left in place"));
    if (host.existence(full).kind == HostExistence::Kind::Missing)
        return;
    if (!liesInRealFolders(files, workRoot, path))
        throw RevertRefusal(QStringLiteral("not a path inside the project"));
    files.remove(full);
}

void runRevertGit(ProjectHost& host, const QStringList& arguments, const QString& workRoot)
{
    const HostGitResult result = runGuardGit(host, arguments, workRoot);
    if (!result.succeeded()) {
        const QString error = result.err().trimmed();
        throw RevertRefusal(error.isEmpty() ? QStringLiteral("git failed") : error);
    }
}

void revertEntry(HostFiles& files, const QString& workRoot, const DesignTurnDiff::Entry& entry)
{
    switch (entry.after) {
    case Status::clean:
        return;
    case Status::modified:
    case Status::deleted:
        runRevertGit(files.host(), {QStringLiteral("checkout"), QStringLiteral("HEAD"), QStringLiteral("--"), entry.path},
                     workRoot);
        return;
    case Status::added:
        runRevertGit(files.host(),
                     {QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("--quiet"),
                      QStringLiteral("--ignore-unmatch"), QStringLiteral("--"), entry.path},
                     workRoot);
        removeCreated(files, workRoot, entry.path);
        return;
    case Status::untracked:
        removeCreated(files, workRoot, entry.path);
        return;
    }
}

// The form of an absolute path with its links resolved; a path that is gone
// keeps its name under its resolved folder.
QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    if (const QString real = info.canonicalFilePath(); !real.isEmpty())
        return real;
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? path : folder + QLatin1Char('/') + info.fileName();
}

std::optional<QString> remainderUnder(const QString& root, const QString& path)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix) && path.size() > prefix.size())
        return path.mid(prefix.size());
    return std::nullopt;
}

} // namespace

const QSet<QString>& DesignTurnWrites::writeTools()
{
    static const QSet<QString> tools = {QStringLiteral("Edit"), QStringLiteral("MultiEdit"), QStringLiteral("Write"),
                                        QStringLiteral("NotebookEdit"), QStringLiteral("apply_patch")};
    return tools;
}

DesignTurnWrites::DesignTurnWrites(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows)
    : paths(record.changedFiles.begin(), record.changedFiles.end())
{
    const auto addText = [this](const Json& value) {
        if (value.is_string() && !value.get<std::string>().empty())
            paths.insert(QString::fromStdString(value.get<std::string>()));
    };
    for (const HarnessItem& row : rows) {
        if (row.kind() != HarnessItem::Kind::tool)
            continue;
        if (row.name() == QLatin1String("Bash"))
            usedShell = true;
        if (!writeTools().contains(row.name()) || !row.input().is_object())
            continue;
        const Json& input = row.input();
        for (const char* key : {"file_path", "notebook_path", "path"})
            if (const auto found = input.find(key); found != input.end())
                addText(*found);
        if (const auto changes = input.find("changes"); changes != input.end() && changes->is_array())
            for (const Json& change : *changes)
                if (change.is_object())
                    if (const auto found = change.find("path"); found != change.end())
                        addText(*found);
    }
}

DesignTurnGuard::Failure::Failure(QStringList messages)
    : Error(QStringLiteral("Could not revert %1:\n%2")
                .arg(messages.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(messages.size()),
                     messages.join(QLatin1Char('\n'))))
    , m_messages(std::move(messages))
{
}

const QMap<QString, QString>& DesignTurnGuard::environment()
{
    static const QMap<QString, QString> variables = {{QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0")},
                                                     {QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1")}};
    return variables;
}

const QStringList& DesignTurnGuard::caches()
{
    static const QStringList names = {QStringLiteral(".shots"), QStringLiteral(".index"), QStringLiteral("sessions")};
    return names;
}

DesignTurnGuard::DesignTurnGuard(const QString& workRoot, const QString& designRoot, std::shared_ptr<ProjectHost> host)
    : host(std::move(host))
    , workRoot(standardizedDesignPath(workRoot))
    , designRoot(standardizedDesignPath(designRoot))
{
}

DesignTurnGuard::DesignTurnGuard(const WorkDesignContext& context, std::shared_ptr<ProjectHost> host)
    : DesignTurnGuard(context.workRoot, context.designRoot, std::move(host))
{
}

std::optional<QString> DesignTurnGuard::designPrefix() const
{
    if (designRoot.startsWith(workRoot + QLatin1Char('/')) && designRoot.size() > workRoot.size() + 1)
        return designRoot.mid(workRoot.size() + 1) + QLatin1Char('/');
    return std::nullopt;
}

bool DesignTurnGuard::isExcluded(const QString& path) const
{
    if (const auto prefix = designPrefix(); prefix && path.startsWith(*prefix))
        return true;
    if (!path.startsWith(catalogFolder))
        return false;
    const QStringList pieces = path.mid(catalogFolder.size()).split(QLatin1Char('/'));
    return pieces.first() == QLatin1String(".local") || (pieces.size() >= 3 && caches().contains(pieces[1]));
}

std::optional<QString> DesignTurnGuard::relativePath(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return remainderUnder(workRoot, QDir::cleanPath(workRoot + QLatin1Char('/') + path));
    const QString standardized = standardizedDesignPath(path);
    const QString resolved = resolvedPath(standardized);
    const QString realRoot = QFileInfo(workRoot).canonicalFilePath();
    for (const QString& root : {workRoot, realRoot}) {
        if (root.isEmpty())
            continue;
        for (const QString& candidate : {standardized, resolved})
            if (auto remainder = remainderUnder(root, candidate))
                return remainder;
    }
    return std::nullopt;
}

DesignTurnDiff DesignTurnGuard::compare(const Snapshot& before, const Snapshot& after)
{
    QStringList paths = before.files.keys();
    for (auto it = after.files.cbegin(); it != after.files.cend(); ++it)
        if (!before.files.contains(it.key()))
            paths << it.key();
    std::vector<DesignTurnDiff::Entry> entries;
    for (const QString& path : paths) {
        const auto was = before.files.constFind(path);
        const auto now = after.files.constFind(path);
        const bool hadState = was != before.files.cend();
        const bool hasState = now != after.files.cend();
        if (hadState && hasState && *was == *now)
            continue;
        const Status first = hadState ? statusOfCode(was->code) : Status::clean;
        const Status last = hasState ? statusOfCode(now->code)
            : first == Status::untracked || first == Status::added ? Status::deleted
                                                                   : Status::clean;
        entries.push_back({path, first, last, DesignTurnDiff::Attribution::agent});
    }
    return DesignTurnDiff(std::move(entries));
}

DesignTurnDiff DesignTurnGuard::attributed(const DesignTurnDiff& diff, const DesignTurnWrites& writes) const
{
    QSet<QString> written;
    for (const QString& path : writes.paths)
        if (auto relative = relativePath(path))
            written.insert(*relative);
    std::vector<DesignTurnDiff::Entry> entries;
    for (DesignTurnDiff::Entry entry : diff.outside) {
        if (written.contains(entry.path))
            entry.attribution = DesignTurnDiff::Attribution::agent;
        else if (writes.usedShell)
            entry.attribution = DesignTurnDiff::Attribution::unverified;
        else
            continue;
        entries.push_back(std::move(entry));
    }
    return DesignTurnDiff(std::move(entries));
}

QFuture<std::optional<DesignTurnGuard::Snapshot>> DesignTurnGuard::snapshot()
{
    if (!host)
        return QtFuture::makeReadyFuture(std::optional<Snapshot>());
    const DesignTurnGuard self(*this);
    return runOnPool(
        [self]() -> std::optional<Snapshot> {
            try {
                ProjectHost& host = *self.host;
                const HostGitResult prefixRun =
                    runGuardGit(host, {QStringLiteral("rev-parse"), QStringLiteral("--show-prefix")}, self.workRoot);
                if (!prefixRun.succeeded())
                    return std::nullopt;
                const QString prefix = prefixRun.out().trimmed();
                const HostGitResult status = runGuardGit(host,
                    {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                     QStringLiteral("--untracked-files=all"), QStringLiteral("--no-renames"), QStringLiteral("--"),
                     QStringLiteral(".")},
                    self.workRoot);
                if (!status.succeeded())
                    return std::nullopt;
                HostFiles files(host, self.workRoot);
                Snapshot snapshot;
                for (const QByteArray& piece : status.stdout.split('\0')) {
                    if (piece.isEmpty())
                        continue;
                    const QString line = QString::fromUtf8(piece);
                    if (line.size() < 4)
                        continue;
                    const QString path = line.mid(3);
                    if (!path.startsWith(prefix))
                        continue;
                    const QString relative = path.mid(prefix.size());
                    if (relative.isEmpty() || self.isExcluded(relative))
                        continue;
                    GuardState state {line.left(2), std::nullopt, std::nullopt};
                    try {
                        const HostFileAttributes attributes = files.stat(self.workRoot + QLatin1Char('/') + relative);
                        state.size = attributes.size;
                        state.modified = attributes.modified;
                    } catch (const std::exception&) {
                        // A deleted file has only its code.
                    }
                    snapshot.files.insert(relative, std::move(state));
                }
                return snapshot;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        guardPool(*host));
}

QFuture<void> DesignTurnGuard::revert(const DesignTurnDiff& diff, const QSet<QString>& chosen)
{
    std::vector<DesignTurnDiff::Entry> targets = diff.revertable;
    for (const DesignTurnDiff::Entry& entry : diff.uncertain)
        if (chosen.contains(entry.path))
            targets.push_back(entry);
    if (!host)
        return QtFuture::makeReadyFuture();
    return runOnPool(
        [host = host, workRoot = workRoot, targets = std::move(targets)] {
            HostFiles files(*host, workRoot);
            QStringList messages;
            for (const DesignTurnDiff::Entry& entry : targets) {
                if (isOutsidePath(entry.path)) {
                    messages << entry.path + QStringLiteral(": not a path inside the project");
                    continue;
                }
                try {
                    revertEntry(files, workRoot, entry);
                } catch (const std::exception& error) {
                    messages << entry.path + QStringLiteral(": ") + QString::fromUtf8(error.what());
                }
            }
            if (!messages.isEmpty())
                throw Failure(messages);
        },
        guardPool(*host));
}

} // namespace mirovanti
