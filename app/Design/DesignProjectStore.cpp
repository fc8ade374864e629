/*
 * Keeps a list of designs, the current and selected one, and the folder of each, in one of two
 * modes. Without a catalog, the constructor reads projects.json, and each edit changes the list in
 * memory, calls save() and then emits `changed`. With a catalog, the constructor lists nothing:
 * reload() fills the list from the host, the Work methods change the host first and reload
 * afterwards, and save() does nothing. root() serves both modes and hides where a design's folder
 * lies. The Work methods return futures whose continuations run in this object's thread.
 */
#include "app/Design/DesignProjectStore.h"

#include "app/Design/DesignWorkspaceServices.h"
#include "app/Host/RemoteDesignMirror.h"
#include "core/Design/DesignSelection.h"
#include "core/Design/DesignTemplates.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/System/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>
#include <QPromise>
#include <algorithm>
#include <tuple>

namespace mirovanti {

namespace {

QString designIndexPath(const QString& directory)
{
    return directory + QStringLiteral("/projects.json");
}

QString designProjectName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled") : trimmed;
}

// The name a design was made with: the heading its brief starts with.
QString rebuiltDesignName(const QString& root)
{
    // Only the first line counts. A brief that is missing, does not decode or has no "# " heading
    // gives an empty name, which the caller turns into "Untitled".
    const std::optional<QByteArray> bytes = readRegularFile(root + QStringLiteral("/brief.md"));
    const QString brief = (bytes ? decodeUtf8(*bytes) : std::nullopt).value_or(QString());
    const QString heading = brief.section(QLatin1Char('\n'), 0, 0);
    return heading.startsWith(QLatin1String("# ")) ? heading.mid(2).trimmed() : QString();
}

// The projects a lost index leaves: one per UUID-named folder, newest first.
std::vector<DesignProject> rebuiltDesignProjects(const QString& folder, const QDateTime& now)
{
    std::vector<DesignProject> out;
    for (const QFileInfo& info : supportFolderEntries(folder, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::optional<QUuid> id = parseUuid(info.fileName());
        if (!id)
            continue;
        DesignProject project;
        project.id = *id;
        project.name = designProjectName(rebuiltDesignName(info.filePath()));
        // Some file systems record no birth time. Such folders all get the same `now`, and the
        // stable sort below then keeps them in listing order.
        project.created = info.birthTime().isValid() ? info.birthTime() : now;
        project.updated = project.created;
        out.push_back(std::move(project));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DesignProject& a, const DesignProject& b) { return a.created > b.created; });
    return out;
}

// An existing, readable folder.
bool isAvailableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir() && info.isReadable();
}

Error missingFolder(const QString& path)
{
    return Error(QStringLiteral("The folder ") + path + QStringLiteral(" does not exist."));
}

QStringList uniqueFolders(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        if (!path.isEmpty() && !out.contains(path))
            out << path;
    return out;
}

// Linked folders, location and migration marker keep their defaults here: a Work design's folder
// comes from context(), not from `location`.
DesignProject designProjectFrom(const DesignMetadata& design)
{
    DesignProject project;
    project.id = design.id;
    project.name = design.name;
    project.created = design.created;
    project.updated = design.updated;
    project.device = design.device;
    return project;
}

// What the studio says of the design folders a listing left out, one line
// each; none when all were listed.
std::optional<QString> leftOutDesignsNotice(const std::vector<WorkDesignCatalog::LeftOut>& folders)
{
    if (folders.empty())
        return std::nullopt;
    QStringList lines;
    for (const WorkDesignCatalog::LeftOut& folder : folders)
        lines << QStringLiteral("The design in ") + folder.folder
                + QStringLiteral(" is left out; its files are left as they are. ") + folder.reason;
    return lines.join(QLatin1Char('\n'));
}

QDateTime wholeSecondsNow()
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Integer division drops the milliseconds: 1234567 becomes 1234000.
    now.setMSecsSinceEpoch(now.toMSecsSinceEpoch() / 1000 * 1000);
    return now;
}

} // namespace

// Keeps three outcomes apart, which the constructor depends on: nullopt when there is no stored
// index, a HostError when the file cannot be opened, and other exceptions when its content does
// not decode.
std::optional<DesignProjectStore::Index> DesignProjectStore::Index::read(const QString& directory)
{
    const QString path = designIndexPath(directory);
    const StoredRead stored = readStoredFile(path);
    if (stored.unopenable)
        throw HostError::permissionDenied(path);
    if (!stored.bytes)
        return std::nullopt;
    const Json root = parseJson(*stored.bytes);
    const KeyedDecoder index = JsonDecoder(root).keyed();
    const JsonDecoder list = index.at("projects");
    if (!list.json().is_array())
        list.typeMismatch("Array");
    Index out;
    // A current id that is not a UUID leaves `current` empty; the constructor then falls back to
    // the first design.
    if (const auto current = index.decodeIfPresent<QString>("current"))
        out.current = parseUuid(*current);
    // Elements that do not decode are held in `kept` instead of failing the whole list, and save()
    // appends them again, so a rewrite does not lose them.
    out.projects = out.kept.decode<DesignProject>(list.json(), "a design of the design list", [&](const Json& element) {
        return DesignProject::fromJson(list.inner(element));
    });
    return out;
}

DesignProjectStore::DesignProjectStore(const QString& directory, QObject* parent)
    : QObject(parent)
    , now(wholeSecondsNow)
    , m_directory(directory)
    , m_host(LocalHost::sharedHost())
{
    // Must exist before any design is made: create() uses mkdir, which makes only the last folder
    // of a path.
    makeSupportFolder(m_directory + QStringLiteral("/projects"));
    std::optional<Index> index;
    // HostError is also a std::exception, so its handler has to come first; otherwise a file that
    // merely cannot be opened would be set aside as damaged.
    try {
        index = Index::read(m_directory);
    } catch (const HostError&) {
        // It may not move aside either: left as it is for this run.
        m_readOnly = true;
        m_unreadableNotice = unopenableNotice(designIndexPath(m_directory));
    } catch (const std::exception&) {
        // Never overwritten as it stands.
        const QString aside = setAsideUnreadable(designIndexPath(m_directory), QStringLiteral("design projects"));
        if (!aside.isEmpty())
            m_unreadableNotice
                = QStringLiteral("The design list could not be read and was rebuilt; the old file was kept as ") + aside
                + QStringLiteral(".");
    }
    // Reached with no index on a first run as well as after either failure. On a first run the
    // rebuilt list is empty, and the new "Untitled" design below fills it.
    if (!index)
        index = Index { std::nullopt, rebuiltDesignProjects(m_directory + QStringLiteral("/projects"), now()) };
    m_projects = std::move(index->projects);
    m_keptProjects = std::move(index->kept);
    if (!m_keptProjects.records.empty())
        m_unreadableNotice
            = m_keptProjects.notice(QStringLiteral("design"), QStringLiteral("designs"), QStringLiteral("projects.json"));
    // A design in the store's own folder is dropped once that folder is gone. One with a location
    // stays listed, so that locate() can point it to where its folder went.
    std::erase_if(m_projects, [this](const DesignProject& project) {
        return !project.location
            && !QFileInfo(m_directory + QStringLiteral("/projects/") + uuidText(project.id)).isDir();
    });
    // create() sets the current design and saves, so nothing is left to do here.
    if (m_projects.empty()) {
        create(QStringLiteral("Untitled"), {});
        return;
    }
    // The stored id counts only if its design survived the pruning above. The check therefore has
    // to follow the erase, and the list is known not to be empty at front().
    const bool kept = index->current && entry(*index->current);
    m_currentID = kept ? *index->current : m_projects.front().id;
    save();
}

// The list stays empty until the first reload().
DesignProjectStore::DesignProjectStore(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                       const QUuid& workProjectID, QObject* parent)
    : QObject(parent)
    , now(wholeSecondsNow)
    , m_host(std::move(host))
{
    // A remote path means nothing to the local file system, so it is used as given. A local one is
    // resolved through its links; canonicalFilePath() is empty for a path that does not exist, and
    // then the given path serves.
    const QString resolved = m_host->isRemote() ? QString() : QFileInfo(workRoot).canonicalFilePath();
    m_catalog.emplace(resolved.isEmpty() ? workRoot : resolved, m_host, workProjectID);
    m_workContext = m_catalog->context();
    m_directory = m_catalog->directory();
}

DesignProjectStore& DesignProjectStore::shared()
{
    // Held by pointer and not deleted, so no destructor of the store runs while other statics are
    // being torn down at exit.
    static DesignProjectStore* store = new DesignProjectStore(AppPaths::support(QStringLiteral("design"), true));
    return *store;
}

// The pointer reaches into m_projects: inserting, erasing or publishing designs invalidates it, so
// look the design up again after such a step.
DesignProject* DesignProjectStore::entry(const QUuid& id)
{
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [&](const DesignProject& project) { return project.id == id; });
    return found == m_projects.end() ? nullptr : &*found;
}

// Falls back to the first design, and to a default-made one when the list is empty, as in a Work
// store before its first listing. selectedProject() has no such fallback.
DesignProject DesignProjectStore::current() const
{
    for (const DesignProject& project : m_projects)
        if (project.id == m_currentID)
            return project;
    return m_projects.empty() ? DesignProject() : m_projects.front();
}

std::optional<DesignProject> DesignProjectStore::selectedProject() const
{
    if (m_selectedID)
        for (const DesignProject& project : m_projects)
            if (project.id == *m_selectedID)
                return project;
    return std::nullopt;
}

// A Work design's context decides first, then the design's own location, then the store's folder
// for its id. An id not in the list still gets a path, which create() needs: it asks for the root
// before the design is inserted.
QString DesignProjectStore::root(const QUuid& id) const
{
    if (const std::optional<WorkDesignContext> designContext = context(id))
        return designContext->designRoot;
    for (const DesignProject& project : m_projects)
        if (project.id == id) {
            if (project.location)
                return *project.location;
            break;
        }
    return m_directory + QStringLiteral("/projects/") + uuidText(id);
}

// A Work design's folder carries its name, not its id: "Shop" lies at m_directory/Shop. After a
// rename the path changes as soon as the reload publishes the new name.
std::optional<WorkDesignContext> DesignProjectStore::context(const QUuid& id) const
{
    if (!m_workContext)
        return std::nullopt;
    for (const DesignProject& project : m_projects)
        if (project.id == id)
            return WorkDesignContext(m_workContext->workProjectID, m_host->id(), m_workContext->workRoot, id,
                                     m_directory + QLatin1Char('/') + project.name);
    return std::nullopt;
}

bool DesignProjectStore::isMissing(const QUuid& id) const
{
    if (!m_catalog)
        return !isAvailableFolder(root(id));
    // An unlisted id has no Work folder, and root() would answer with an app-level path, so the
    // host is not asked about it.
    if (!context(id))
        return true;
    // Only a definite Missing counts; with any other answer the design is not reported as missing.
    return m_host->existence(root(id)).kind == HostExistence::Kind::Missing;
}

void DesignProjectStore::select(const QUuid& id)
{
    if (id == m_currentID || !entry(id))
        return;
    m_currentID = id;
    // save() also sets this, but in a Work store it returns before doing so.
    m_selectedID = id;
    save();
    Q_EMIT changed();
}

// ---- App-level ---------------------------------------------------------------------------

DesignProject DesignProjectStore::create(const QString& name, const QStringList& linkedFolders)
{
    // A scaffold that fails is only logged and the design is listed all the same, so the
    // constructor and removeFromList() can count on having a current design afterwards. The folder
    // comes from root(), which uses the store's own folder for an id not yet listed.
    DesignProject project;
    project.id = QUuid::createUuid();
    project.name = designProjectName(name);
    project.created = project.updated = now();
    for (const QString& folder : linkedFolders)
        project.linkedFolders << standardized(folder);
    project.linkedFolders = uniqueFolders(project.linkedFolders);
    try {
        scaffold(root(project.id), project.name);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: cannot create design project: %s", error.what());
    }
    m_projects.insert(m_projects.begin(), project);
    m_currentID = project.id;
    save();
    Q_EMIT changed();
    return project;
}

// Unlike the shorter overload, this one throws when the files cannot be made, and lists the design
// only once they are complete. With a parent, the folder is named after the design and recorded as
// its location; without one, it is named after the id.
DesignProject DesignProjectStore::create(const QString& name, const QStringList& linkedFolders,
                                         const std::optional<QString>& parent, const std::optional<QString>& templateID,
                                         const QUuid& id)
{
    DesignProject project;
    project.id = id;
    project.name = designProjectName(name);
    project.created = project.updated = now();
    for (const QString& folder : linkedFolders)
        project.linkedFolders << standardized(folder);
    project.linkedFolders = uniqueFolders(project.linkedFolders);
    QString folder = root(id);
    if (parent) {
        if (!isAvailableFolder(*parent))
            throw missingFolder(*parent);
        folder = destination(name, QDir::cleanPath(*parent));
        project.location = folder;
    }
    // Refusing a folder that already exists is what allows the cleanup below: removeRecursively()
    // can then only delete a folder made by this call.
    if (!QDir().mkdir(folder))
        throw HostError::alreadyExists(folder);
    try {
        scaffold(folder, project.name);
        if (templateID) {
            // Applied after the scaffold, so the template works on a folder that already has its
            // subfolders and default files. The design also takes the template's device.
            DesignTemplates::apply(*templateID, folder);
            const std::optional<DesignTemplate> found = DesignTemplates::templateFor(*templateID);
            project.device = found ? found->device : DesignDevice::desktop;
        }
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    m_projects.insert(m_projects.begin(), project);
    m_currentID = project.id;
    save();
    Q_EMIT changed();
    return project;
}

// Returns a path that was free when checked; create() settles a race through its mkdir, which
// fails if the folder has appeared since.
QString DesignProjectStore::destination(const QString& name, const QString& parent)
{
    static const QRegularExpression separators(QStringLiteral("[/:\\x{0}]"));
    // Slashes, colons and null characters split the name and the pieces are joined with hyphens,
    // so the result is one path component: "A/B:C" gives "A-B-C", and "//" leaves nothing and
    // becomes "Untitled".
    QString base = name.trimmed().split(separators, Qt::SkipEmptyParts).join(QLatin1Char('-'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("Untitled");
    QString candidate = parent + QLatin1Char('/') + base;
    // exists() follows links and is false for a dangling one, hence the second test. With "Shop"
    // and "Shop 2" taken, the result is "Shop 3".
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = parent + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

void DesignProjectStore::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    DesignProject* project = entry(id);
    if (trimmed.isEmpty() || !project)
        return;
    // In an app-level store no folder moves: root() goes by the id or the location, not by the
    // name.
    project->name = trimmed;
    project->updated = now();
    save();
    Q_EMIT changed();
}

// Repoints a design that has a location of its own, for instance after its folder was moved. No
// files are moved here, and a design in the store's own folder is left alone.
void DesignProjectStore::locate(const QUuid& id, const QString& folder)
{
    DesignProject* project = entry(id);
    if (!project || !project->location)
        return;
    if (!isAvailableFolder(folder))
        throw missingFolder(folder);
    // Read before the location changes, because root() returns that location; the selection file
    // is then switched from the old path to the new one.
    const QString old = root(id);
    project->location = QDir::cleanPath(folder);
    project->updated = now();
    DesignSelection::replace(old, *project->location, m_directory + QStringLiteral("/selection.json"));
    save();
    Q_EMIT changed();
}

void DesignProjectStore::linkFolder(const QString& path, const QUuid& id)
{
    // Compared and stored in standardized form, so "~/src/" and "~/src" count as the same folder
    // and are linked once.
    const QString folder = standardized(path);
    DesignProject* project = entry(id);
    if (folder.isEmpty() || !project || project->linkedFolders.contains(folder))
        return;
    project->linkedFolders << folder;
    project->updated = now();
    save();
    Q_EMIT changed();
}

void DesignProjectStore::unlinkFolder(const QString& path, const QUuid& id)
{
    const QString folder = standardized(path);
    DesignProject* project = entry(id);
    if (!project || !project->linkedFolders.contains(folder))
        return;
    project->linkedFolders.removeAll(folder);
    project->updated = now();
    save();
    Q_EMIT changed();
}

void DesignProjectStore::removeFromList(const QUuid& id)
{
    if (!entry(id))
        return;
    // Has to come before the erase: once the entry is gone, root() no longer knows its location
    // and would name a different folder.
    DesignSelection::replace(root(id), std::nullopt, m_directory + QStringLiteral("/selection.json"));
    std::erase_if(m_projects, [&](const DesignProject& project) { return project.id == id; });
    // The list is never left empty: create() adds a new design, makes it current, saves and emits
    // `changed`, so the steps below are not repeated.
    if (m_projects.empty()) {
        create(QStringLiteral("Untitled"), {});
        return;
    }
    if (m_currentID == id)
        m_currentID = m_projects.front().id;
    save();
    Q_EMIT changed();
}

void DesignProjectStore::deleteProject(const QUuid& id)
{
    const DesignProject* project = entry(id);
    if (!project)
        return;
    // Only a folder inside the store is deleted. A design with a location just leaves the list,
    // and its files stay where they are.
    if (!project->location)
        QDir(root(id)).removeRecursively();
    removeFromList(id);
}

QFuture<void> DesignProjectStore::moveToTrash(const QUuid& id, Recycle recycle)
{
    const DesignProject* project = entry(id);
    // Does nothing for a design in the store's own folder; deleteProject() handles those.
    if (!project || !project->location)
        return QtFuture::makeReadyFuture();
    // The default runs on the thread pool, so the caller does not wait for the file system.
    if (!recycle)
        recycle = [](const QString& folder) { return QtConcurrent::run([folder] { Trash::moveToTrash(folder); }); };
    // If recycling fails, this continuation is skipped and the error passes to the returned
    // future, so the design stays listed while its folder may still be there.
    return receivedBy(this, recycle(root(id))).then(this, [this, id] { removeFromList(id); });
}

// Purely textual: links are not resolved and the path need not exist. "~/a/../b/" becomes b in the
// home folder, while "~name/x" is not expanded. Blank input gives an empty string, which
// uniqueFolders() and linkFolder() discard.
QString DesignProjectStore::standardized(const QString& path)
{
    QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed == QLatin1String("~") || trimmed.startsWith(QLatin1String("~/")))
        trimmed = QDir::homePath() + trimmed.mid(1);
    return QDir::cleanPath(trimmed);
}

void DesignProjectStore::scaffold(const QString& root, const QString& name)
{
    // The folder may lie in one the person chose: nothing below it is followed.
    HostFiles design(LocalHost::shared(), root);
    design.createDirectory(root, true);
    for (const char* folder : { "artboards", "sessions", "assets" })
        design.createDirectory(root + QLatin1Char('/') + QLatin1String(folder), true);
    // The first line of brief.md carries the name that rebuiltDesignName() reads back when the
    // index is lost, so the two must keep the same "# " form.
    const std::pair<const char*, QString> files[] = {
        { "art-direction.md",
          QStringLiteral("# Art direction\n\nThis file accompanies every asset brief.\n\n## Mood\n\n## Style & medium\n\n"
                         "## Palette (see theme.json)\n\n## Composition\n\n## Avoid\n") },
        { "brief.md", QStringLiteral("# ") + name + QStringLiteral("\n\n## What it is\n\n\n## Audience\n\n\n## Pages\n") },
        { "memory.md", QStringLiteral("# Decisions\n\nDecisions agreed on while designing are recorded here.\n") },
        { "theme.json", WorkDesignCatalog::defaultTheme() },
    };
    for (const auto& [file, text] : files) {
        const QString path = root + QLatin1Char('/') + QLatin1String(file);
        // Present files are kept, and so is a dangling link, which exists() alone would take for a
        // free name. Scaffolding a folder again therefore only fills its gaps.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            design.write(path, text.toUtf8());
    }
}

// Writes the app-level list as a whole. A Work store has its catalog instead, and a store whose
// index could not be opened must not replace that file.
void DesignProjectStore::save()
{
    if (m_catalog || m_readOnly)
        return;
    m_selectedID = m_currentID;
    // Markers another writer (the migration) put on disk since the load are kept.
    std::optional<Index> onDisk;
    try {
        // A failed read is ignored: there are then no markers to take over, and the list is
        // written as it stands in memory.
        onDisk = Index::read(m_directory);
    } catch (const std::exception&) {
    }
    if (onDisk)
        for (DesignProject& project : m_projects)
            if (!project.migratedTo)
                for (const DesignProject& stored : onDisk->projects)
                    if (stored.id == project.id) {
                        // Only an empty marker is filled in, matched by id; one already held in
                        // memory wins. Other fields on disk are not merged, so the list in memory
                        // decides them.
                        project.migratedTo = stored.migratedTo;
                        break;
                    }
    Json projects = Json::array();
    for (const DesignProject& project : m_projects)
        projects.push_back(project.toJson());
    // The undecoded records go back in after the designs, so they survive every save.
    const Json index
        = { { "current", uuidText(m_currentID).toStdString() }, { "projects", m_keptProjects.appendedTo(std::move(projects)) } };
    try {
        if (!makeSupportFolder(m_directory))
            throw HostError::permissionDenied(m_directory);
        writeSupportFile(designIndexPath(m_directory), dumpJson(index));
    } catch (const std::exception& error) {
        // A failed write is only logged; the change stays in memory and goes out with the next
        // save that succeeds.
        qWarning("Mirovanti: cannot save design projects: %s", error.what());
    }
}

// ---- Work catalog ------------------------------------------------------------------------

void DesignProjectStore::publishDesigns(const std::vector<DesignMetadata>& designs)
{
    m_projects.clear();
    for (const DesignMetadata& design : designs)
        m_projects.push_back(designProjectFrom(design));
}

// Replaces the list with what the catalog reports and keeps the selection if its design is still
// there. The returned future fails when the listing does, except when a remote host is not
// connected and there are designs to show.
QFuture<void> DesignProjectStore::reload()
{
    if (!m_catalog)
        return QtFuture::makeReadyFuture();
    // Taken before the listing starts, so an answer that arrives after a newer request is
    // recognized as old and dropped.
    const NewestAnswer::Ticket ticket = m_listings.ask();
    return receivedBy(this, m_catalog->list(false)).then(this, [this, ticket](QFuture<WorkDesignCatalog::Listing> listing) {
        // A newer listing, asked for after a design was made or renamed, tells.
        if (!m_listings.isCurrent(ticket))
            return;
        // Compared after the update, so `changed` goes out only when something on show differs; a
        // reload with the same result stays silent.
        const auto before = std::make_tuple(m_projects, m_selectedID, m_currentID, m_catalogError, m_unreadableNotice);
        const auto published = [&] {
            if (before != std::make_tuple(m_projects, m_selectedID, m_currentID, m_catalogError, m_unreadableNotice))
                Q_EMIT changed();
        };
        WorkDesignCatalog::Listing read;
        try {
            read = awaitHostResult(listing);
        } catch (const std::exception& error) {
            m_catalogError = QString::fromUtf8(error.what());
            const auto* hostError = dynamic_cast<const HostError*>(&error);
            const bool offline = m_host->isRemote() && hostError && hostError->kind() == HostError::Kind::NotConnected;
            // The mirror is read only when nothing is listed yet; designs already shown are at
            // least as good and stay in place.
            if (offline && m_projects.empty() && m_workContext) {
                publishDesigns(RemoteDesignMirror::cachedMetadata(*m_workContext));
                if (!m_selectedID && !m_projects.empty())
                    m_selectedID = m_projects.front().id;
                if (m_selectedID)
                    m_currentID = *m_selectedID;
            }
            // Emitted before the rethrow, so listeners learn of m_catalogError as well as the
            // caller.
            published();
            // A server out of reach still shows what was shown, or what its mirror holds.
            if (offline && !m_projects.empty())
                return;
            throw;
        }
        publishDesigns(read.designs);
        m_leftOut = read.leftOut;
        m_unreadableNotice = leftOutDesignsNotice(m_leftOut);
        // createWorkProject() sets the selection before it reloads, and this test keeps it if the
        // new design is in the listing. Otherwise the first design is selected, or none when the
        // list is empty.
        if (!m_selectedID || !entry(*m_selectedID))
            m_selectedID = m_projects.empty() ? std::nullopt : std::optional(m_projects.front().id);
        if (m_selectedID)
            m_currentID = *m_selectedID;
        // Cleared before the comparison, so recovering from an error emits `changed` even if the
        // designs are the same.
        m_catalogError.reset();
        published();
    });
}

// Runs as a chain: make the design, apply the template if one is given, select and reload, then
// return the listed entry. A failed step skips the later ones and its error reaches the returned
// future.
QFuture<DesignProject> DesignProjectStore::createWorkProject(const QString& name, const std::optional<QString>& templateID,
                                                             const QUuid& id)
{
    // Reported through the future and not thrown, so the caller has a single path for failures.
    if (!m_catalog)
        return QtFuture::makeExceptionalFuture<DesignProject>(std::make_exception_ptr(WorkDesignCatalog::Failure::unavailable()));
    // Copies for the continuations, which run after this method has returned.
    const WorkDesignCatalog catalog = *m_catalog;
    const std::shared_ptr<ProjectHost> host = m_host;
    return receivedBy(this, catalog.create(name, DesignDevice::desktop, id))
        .then(this,
              [this, catalog, host, templateID](const DesignMetadata& made) {
                  if (!templateID)
                      return QtFuture::makeReadyFuture();
                  const WorkDesignContext designContext = catalog.context(made);
                  QFuture<void> applied;
                  // The call can throw at once or fail later through its future. Turning the first
                  // case into a failed future sends both through the same cleanup.
                  try {
                      applied = DesignWorkspaceServiceFactory::services(host)->applyTemplate(designContext, *templateID);
                  } catch (...) {
                      applied = QtFuture::makeExceptionalFuture<void>(std::current_exception());
                  }
                  // A design whose template cannot be applied does not stay half made.
                  auto promise = std::make_shared<QPromise<void>>();
                  promise->start();
                  // Taking the future itself as the parameter makes this run after a failure too;
                  // waitForFinished() then rethrows the error, which a plain continuation would
                  // skip past.
                  receivedBy(this, applied)
                      .then(this, [this, promise, host, root = designContext.designRoot](QFuture<void> done) {
                          try {
                              done.waitForFinished();
                              promise->finish();
                          } catch (...) {
                              const std::exception_ptr error = std::current_exception();
                              // Again a future parameter, so the promise finishes whether or not
                              // the removal works. The caller gets the template's error, not one
                              // from the cleanup.
                              receivedBy(this, host->removeItem(root)).then(this, [promise, error](QFuture<void>) {
                                  promise->setException(error);
                                  promise->finish();
                              });
                          }
                      });
                  return promise->future();
              })
        .unwrap()
        .then(this, [this, id] {
            m_selectedID = id;
            return reload();
        })
        .unwrap()
        .then(this, [this, id] {
            // Looked up again because a reload can succeed without listing the design, for
            // instance when the host has gone offline and older designs stay on show.
            if (const DesignProject* made = entry(id))
                return *made;
            throw WorkDesignCatalog::Failure::missing(id);
        });
}

QFuture<void> DesignProjectStore::renameWorkProject(const QUuid& id, const QString& name)
{
    if (!m_catalog)
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(WorkDesignCatalog::Failure::unavailable()));
    // The list is not edited here: the host renames first, and the reload then brings in the name
    // from which root() builds the path. A failed rename skips the reload.
    return receivedBy(this, m_catalog->rename(id, name))
        .then(this, [this](const DesignMetadata&) { return reload(); }).unwrap();
}

QFuture<void> DesignProjectStore::removeWorkProject(const QUuid& id, bool trash)
{
    if (!m_catalog)
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(WorkDesignCatalog::Failure::unavailable()));
    // Both choices end in a reload, which also moves the selection to the first remaining design
    // if the removed one was selected.
    return receivedBy(this, trash ? m_catalog->trash(id) : m_catalog->removeFromList(id))
        .then(this, [this] { return reload(); }).unwrap();
}

} // namespace mirovanti
