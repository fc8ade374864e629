/*
 * Runs design work for a project on another host against a local mirror of its design folder.
 * checkedMirror first confirms the host and the folder; most operations then refresh the mirror
 * and work from it. Edits are made in a throwaway copy, and mutate sends the differences back,
 * replacing a server file only while it still equals the mirror's copy. Exporting takes two calls:
 * planExport decides create or overwrite for each file, and exportPlan carries that plan out.
 * Exports and write-backs run on a small pool, with the steps between them on the application
 * object's thread.
 */
#include "app/Harness/Remote/RemoteDesignActions.h"

#include "app/Harness/Workspaces/RemoteDesignSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteDesignMirror.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignTemplates.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdlib.h>

namespace mirovanti {

namespace {

// Reports an early error through the future, so callers handle it in the same place as later ones.
template <typename T> QFuture<T> failedWith(std::exception_ptr error)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

// Exports wait for the server step by step; a pool of their own keeps them
// off the one the catalog's own checks run on.
QThreadPool& exportPool()
{
    // Built once, on first use. Planning, exporting and writing edits back share its two threads,
    // so a third job waits for a free one.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives as long as the process
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

// Refuses absolute paths, paths with a ".." part and paths that begin in .mirovanti. Whole parts
// are compared: "site/../x" is refused, while "site/a..b" passes.
void checkRelative(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (relative.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral(".."))
        || relative.startsWith(QLatin1String(".mirovanti/")))
        throw WorkDesignCatalog::Failure::unsafePath(relative);
}

// Writes the files one by one. A failure other than a name already taken ends the export with an
// exception; files written before it stay on the server.
DesignExport::Report runExport(HostFiles& files, const WorkDesignCatalog& catalog, const WorkDesignContext& context,
    const DesignExportPlan& plan)
{
    DesignExport::Report report;
    for (const DesignExportPlan::Item& item : plan.files) {
        checkRelative(item.relative);
        QStringList parts = item.relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Leaves just the folders. For "site/img/a.png" the loop visits site, then site/img, below
        // the work root.
        parts.removeLast();
        QString folder = context.workRoot;
        for (const QString& part : parts) {
            folder += QLatin1Char('/') + part;
            try {
                // Each level is checked before the next is entered. NotFound alone leads to
                // creating the folder; any other refusal ends the export, so nothing is written
                // below a folder that failed the check.
                awaitHostResult(catalog.validateDirectory(folder));
            } catch (const HostError& error) {
                if (error.kind() != HostError::Kind::NotFound)
                    throw;
                files.createDirectory(folder, false);
            }
        }
        const QString target = context.workRoot + QLatin1Char('/') + item.relative;
        std::optional<HostFileAttributes> existing;
        // NotFound means the name is free and leaves existing empty.
        try {
            existing = files.stat(target);
        } catch (const HostError& error) {
            if (error.kind() != HostError::Kind::NotFound)
                throw;
        }
        if (existing && existing->kind != HostFileKind::File)
            throw WorkDesignCatalog::Failure::unsafePath(target);
        // The plan saw no file here, but one has appeared since. It is kept and reported as
        // skipped, because the user did not agree to replace it.
        if (existing && item.action == DesignExportPlan::Item::Action::create) {
            report.skipped << item.relative;
            continue;
        }
        const QByteArray bytes = DesignExport::contents(item, plan);
        if (item.action == DesignExportPlan::Item::Action::overwrite) {
            HostWriteMode mode;
            // Ties the write to the time just read, so a change between the stat and the write is
            // noticed. If the file has vanished there is no time to compare and it is written
            // without the condition.
            mode.ifUnmodifiedSince = existing ? existing->modified : std::nullopt;
            files.write(target, bytes, mode);
            report.written << item.relative;
            continue;
        }
        // The bytes go to a temporary name in the same folder and are then moved, so a
        // half-written file does not appear under the final name.
        const QString temporary = folder + QStringLiteral("/.design-export-") + uuidText(QUuid::createUuid());
        files.write(temporary, bytes, HostWriteMode());
        try {
            files.move(temporary, target);
            report.written << item.relative;
        } catch (const HostError& error) {
            // A failed cleanup is swallowed, so the move's own error decides what happens next.
            try {
                files.remove(temporary);
            } catch (const std::exception&) {
            }
            // Another writer took the name between the stat and the move. That counts as skipped,
            // like a file found earlier.
            if (error.kind() != HostError::Kind::AlreadyExists)
                throw;
            report.skipped << item.relative;
        }
    }
    return report;
}


// An edit folder beside the mirror's staging folders, made private: it holds
// copies of the server's files.
QString makeEditFolder(const QString& mirrorRoot)
{
    const QString parent = QFileInfo(mirrorRoot).path();
    if (!makeSupportFolder(parent))
        throw Error(QStringLiteral("Cannot create %1").arg(parent));
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer; the
    // same buffer is decoded below. It creates the folder open to this user alone.
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/.edit-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw Error(QStringLiteral("Cannot create an edit folder in %1").arg(parent));
    return QFile::decodeName(pattern);
}

// A source folder that is missing copies nothing and is no error, so an action can start from an
// empty design.
void copyTree(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir())
        return;
    for (const QFileInfo& info : supportEntriesBelow(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString path = info.filePath();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        // Links are left out, so the copy does not reach files outside the mirror.
        if (info.isSymLink())
            continue;
        // A file's parent folder is made first, so the order in which entries are listed does not
        // matter. QFile::copy refuses an existing target, so the destination should start empty.
        if (info.isDir() ? !makeSupportFolder(target)
                         : (!makeSupportFolder(QFileInfo(target).path()) || !QFile::copy(path, target)))
            throw Error(QStringLiteral("Cannot copy %1").arg(path));
    }
}

// For files that must be there: a missing or unreadable one throws with the reason.
QByteArray readLocal(const QString& path)
{
    StoredRead read = readStoredFile(path, largeSupportFileLimit);
    if (!read.bytes)
        throw Error(QStringLiteral("Cannot read %1: %2")
                        .arg(path, read.unopenable ? read.why : QStringLiteral("it is missing")));
    return std::move(*read.bytes);
}

// Unlike readLocal this returns nullopt when there is nothing to read, which writeBack uses as an
// answer.
std::optional<QByteArray> readBaseline(const QString& path)
{
    return readRegularFile(path, largeSupportFileLimit);
}

// One edited file back to the server: a new one through a temporary file and
// a move, an existing one in place if it still matches the mirror's copy.
void writeBack(HostFiles& files, const WorkDesignCatalog& catalog, const WorkDesignContext& context,
    const QString& relative, const QString& edited, const QString& baseline)
{
    const QString target = context.designRoot + QLatin1Char('/') + relative;
    QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeLast();
    QString folder = context.designRoot;
    // The design folder itself must already exist: NotFound is passed on here, while missing
    // folders below it are created.
    awaitHostResult(catalog.validateDirectory(folder));
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        try {
            awaitHostResult(catalog.validateDirectory(folder));
        } catch (const HostError& error) {
            if (error.kind() != HostError::Kind::NotFound)
                throw;
            files.createDirectory(folder, false);
        }
    }
    const QByteArray bytes = readLocal(edited);
    std::optional<HostFileAttributes> existing;
    try {
        existing = files.stat(target);
    } catch (const HostError& error) {
        if (error.kind() != HostError::Kind::NotFound)
            throw;
    }
    if (existing) {
        // A folder or other non-file now at this path counts as a change made on the server.
        if (existing->kind != HostFileKind::File)
            throw HostError::modifiedSince(target);
        // The server's bytes must equal the mirror's copy the edit began from. No baseline means
        // the edit added a file that the server has meanwhile gained too, so it is refused rather
        // than replaced.
        const std::optional<QByteArray> before = readBaseline(baseline);
        if (!before || files.read(target) != *before)
            throw HostError::modifiedSince(target);
        HostWriteMode mode;
        // The comparison covers changes up to now, and this time covers the gap between the stat
        // and the write.
        mode.ifUnmodifiedSince = existing->modified;
        files.write(target, bytes, mode);
        return;
    }
    const QString temporary = folder + QStringLiteral("/.design-write-") + uuidText(QUuid::createUuid());
    files.write(temporary, bytes, HostWriteMode());
    try {
        // A name taken in the meantime is an error here, not a skip as in an export: the edit
        // would otherwise be lost without notice.
        files.move(temporary, target);
    } catch (...) {
        try {
            files.remove(temporary);
        } catch (const std::exception&) {
        }
        // The inner handler has ended by now, so this throws the move's error again and not that
        // of the cleanup.
        throw;
    }
}

} // namespace

// Registers how services for a remote host are built. Each call of the stored function makes a new
// object bound to the given host.
void RemoteDesignActions::install()
{
    DesignWorkspaceServiceFactory::remoteFactory() = [](const std::shared_ptr<ProjectHost>& host) {
        return std::unique_ptr<DesignWorkspaceServices>(std::make_unique<RemoteDesignActions>(host));
    };
}

// Yields the mirror once the context is known to fit the host. A context without a design ID or
// for another host fails before the server is asked.
QFuture<RemoteDesignMirror*> RemoteDesignActions::checkedMirror(
    const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host)
{
    if (!context.designID || host->id() != context.hostID)
        return failedWith<RemoteDesignMirror*>(std::make_exception_ptr(WorkDesignCatalog::Failure::wrongHost()));
    auto catalog = std::make_shared<WorkDesignCatalog>(context.workRoot, host, context.workProjectID);
    // The continuation captures the catalog just to keep it alive until resolve has finished.
    return receivedBy(QCoreApplication::instance(), catalog->resolve(*context.designID))
        .then(QCoreApplication::instance(), [catalog, context, host](const WorkDesignContext& resolved) {
            // The server's catalog decides where the design lies. A context naming another folder,
            // perhaps an outdated one, is refused before any mirror is returned.
            if (resolved.designRoot != context.designRoot)
                throw WorkDesignCatalog::Failure::unsafePath(context.designRoot);
            return &RemoteDesignMirror::mirror(context, host);
        });
}

QFuture<RemoteDesignMirror*> RemoteDesignActions::refreshedMirror(
    const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host)
{
    // The inner refresh passes the same mirror on, and unwrap turns the future of a future into a
    // plain one.
    return checkedMirror(context, host)
        .then(QCoreApplication::instance(),
            [](RemoteDesignMirror* checked) { return checked->refresh().then([checked] { return checked; }); })
        .unwrap();
}

QFuture<QString> RemoteDesignActions::preparePresentation(const WorkDesignContext& context)
{
    RemoteDesignMirror* mirror = nullptr;
    // The mirror is fetched before the check, because the fallback below needs its folder even
    // when the server cannot be reached. An exception here becomes a failed future.
    try {
        mirror = &RemoteDesignMirror::mirror(context, m_host);
    } catch (...) {
        return failedWith<QString>(std::current_exception());
    }
    QObject* app = QCoreApplication::instance();
    return checkedMirror(context, m_host)
        .then(app, [mirror](RemoteDesignMirror*) { return mirror->refresh(); })
        .unwrap()
        .then(app, [mirror](QFuture<void> done) {
            // This step takes the future itself, so it also runs after a failed check or refresh,
            // and awaitHostResult throws that error again. With a design.json in the mirror the
            // last copy is shown; without one there is nothing to show and the error goes on.
            try {
                awaitHostResult(done);
            } catch (...) {
                // While the server is away the studio shows what it last mirrored.
                if (!QFileInfo(mirror->root() + QStringLiteral("/design.json")).isFile())
                    throw;
            }
            return mirror->root();
        });
}

// Sessions cannot be created through this service, so the answer is a failed future.
QFuture<std::shared_ptr<HarnessSession>> RemoteDesignActions::createSession(const WorkDesignContext&, const QUuid&)
{
    return failedWith<std::shared_ptr<HarnessSession>>(std::make_exception_ptr(WorkDesignCatalog::Failure::unavailable()));
}

QFuture<std::vector<std::shared_ptr<HarnessSession>>> RemoteDesignActions::sessions(const WorkDesignContext& context)
{
    return RemoteDesignSession::sessions(context, HostRegistry::shared());
}

// Writes nothing to the server: it refreshes the mirror, plans from it and asks the server about
// each target.
QFuture<DesignExportPlan> RemoteDesignActions::planExport(
    const WorkDesignContext& context, const DesignExport::Options& options)
{
    QObject* app = QCoreApplication::instance();
    const std::shared_ptr<ProjectHost> host = m_host;
    return refreshedMirror(context, host)
        .then(app,
            [context, options, host](RemoteDesignMirror* mirror) {
                // A destination that does not exist here plans every item as new;
                // the server then says which exist.
                DesignExportPlan plan = DesignExport::plan(mirror->root(),
                    QDir::tempPath() + QLatin1Char('/') + uuidText(QUuid::createUuid()), options);
                // Replaces the temporary destination with the real one, which exportPlan later
                // compares with its context.
                plan.destination = context.workRoot;
                // The lambda is mutable because it changes the actions in its own copy of the
                // plan.
                return runOnPool(
                    [plan, context, host]() mutable {
                        HostFiles files(*host, context.workRoot);
                        for (DesignExportPlan::Item& item : plan.files) {
                            try {
                                // A stat that succeeds means something is there, so the item
                                // becomes an overwrite. NotFound makes it a create, and other
                                // errors fail the plan rather than guess.
                                files.stat(context.workRoot + QLatin1Char('/') + item.relative);
                                item.action = DesignExportPlan::Item::Action::overwrite;
                            } catch (const HostError& error) {
                                if (error.kind() != HostError::Kind::NotFound)
                                    throw;
                                item.action = DesignExportPlan::Item::Action::create;
                            }
                        }
                        return plan;
                    },
                    &exportPool());
            })
        .unwrap();
}

QFuture<DesignExport::Report> RemoteDesignActions::exportPlan(const WorkDesignContext& context, const DesignExportPlan& plan)
{
    const std::shared_ptr<ProjectHost> host = m_host;
    // The mirror is checked but not refreshed, so this call does not itself change the files the
    // plan was made from.
    return checkedMirror(context, host)
        .then(QCoreApplication::instance(),
            [context, plan, host](RemoteDesignMirror* mirror) {
                // The plan must come from this design's mirror and lead to this work folder.
                // Cleaning the paths lets "/a/b/" equal "/a/b".
                if (QDir::cleanPath(plan.root) != QDir::cleanPath(mirror->root()) || plan.destination != context.workRoot)
                    throw DesignWorkspaceServiceFactory::Failure::invalidDestination();
                return runOnPool(
                    [context, plan, host] {
                        HostFiles files(*host, context.workRoot);
                        const WorkDesignCatalog catalog(context.workRoot, host, context.workProjectID);
                        return runExport(files, catalog, context, plan);
                    },
                    &exportPool());
            })
        .unwrap();
}

// Runs the action on a copy of the refreshed mirror, sends back what it added or changed, then
// refreshes again. Files the action deletes are not sent as deletions: they stay on the server.
// The action's text is returned once all of this has succeeded.
QFuture<QString> RemoteDesignActions::mutate(
    const WorkDesignContext& context, std::function<QString(const QString& folder)> action) const
{
    QObject* app = QCoreApplication::instance();
    const std::shared_ptr<ProjectHost> host = m_host;
    return refreshedMirror(context, host)
        .then(app,
            [action, context, host, app](RemoteDesignMirror* mirror) {
                const QString root = mirror->root();
                const QString edit = makeEditFolder(root);
                QString text;
                QStringList added;
                QStringList changed;
                try {
                    copyTree(root, edit);
                    text = action(edit);
                    for (const QFileInfo& entry : supportEntriesBelow(edit, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
                        const QString path = entry.filePath();
                        if (!entry.isFile() || entry.isSymLink())
                            continue;
                        const QString relative = QDir(edit).relativeFilePath(path);
                        // The same relative path in the mirror is the baseline: absent there means
                        // added, different bytes mean changed, and equal bytes need no upload.
                        const QString cached = root + QLatin1Char('/') + relative;
                        if (!QFileInfo(cached).isFile())
                            added << relative;
                        else if (!RemoteDesignMirror::sameBytes(path, cached))
                            changed << relative;
                    }
                } catch (...) {
                    // Nothing has reached the server at this point, so removing the edit folder
                    // undoes everything.
                    QDir(edit).removeRecursively();
                    throw;
                }
                // Added files first, so a rewritten list never names a file not yet written.
                const QStringList order = added + changed;
                return receivedBy(app, runOnPool(
                    [order, context, host, edit, root] {
                        HostFiles files(*host, context.workRoot);
                        const WorkDesignCatalog catalog(context.workRoot, host, context.workProjectID);
                        // Stops at the first file that fails. Those written before it stay on the
                        // server, as there is no rollback.
                        for (const QString& relative : order)
                            writeBack(files, catalog, context, relative, edit + QLatin1Char('/') + relative,
                                root + QLatin1Char('/') + relative);
                    },
                    &exportPool()))
                    .then(app,
                        [edit, mirror](QFuture<void> done) {
                            // Taking the future lets this run after failure as well as success.
                            // The folder must last until the pool has read the edits, so it is
                            // removed here and not earlier. awaitHostResult then passes on a
                            // failure, and the refresh is skipped.
                            QDir(edit).removeRecursively();
                            awaitHostResult(done);
                            return mirror->refresh();
                        })
                    .unwrap()
                    .then(app, [text] { return text; });
            })
        .unwrap();
}

QFuture<QString> RemoteDesignActions::writeSample(const WorkDesignContext& context)
{
    return mutate(context, [](const QString& folder) { return DesignArtboards::writeSample(folder); });
}

// Writes the template's files first and records its device after they are on the server, so a
// failed write leaves the device as it was.
QFuture<void> RemoteDesignActions::applyTemplate(const WorkDesignContext& context, const QString& templateID)
{
    const std::shared_ptr<ProjectHost> host = m_host;
    return mutate(context,
        [templateID](const QString& folder) {
            DesignTemplates::apply(templateID, folder, std::nullopt, false);
            return QString();
        })
        .then(QCoreApplication::instance(),
            [context, host, templateID](const QString&) {
                // Guards the dereference below; without a design ID there is no entry whose device
                // could be set.
                if (!context.designID)
                    return QtFuture::makeReadyFuture();
                // A template ID that is not found falls back to the desktop device.
                const std::optional<DesignTemplate> chosen = DesignTemplates::templateFor(templateID);
                return WorkDesignCatalog(context.workRoot, host, context.workProjectID)
                    .setDevice(chosen ? chosen->device : DesignDevice::desktop, *context.designID);
            })
        .unwrap();
}

} // namespace mirovanti
