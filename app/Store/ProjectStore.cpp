#include "app/Store/ProjectStore.h"

#include "app/Host/HostRegistry.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace mirovanti {

QPointer<ProjectStore> ProjectStore::s_current;

namespace {

constexpr int kSaveDelayMs = 300;

template <typename T>
Json jsonTable(const QHash<QString, QSet<T>>& table)
{
    Json object = Json::object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        Json values = Json::array();
        for (const T& value : it.value())
            values.push_back(value);
        object[it.key().toStdString()] = std::move(values);
    }
    return object;
}

// Host id to a set of values; absent or null gives an empty table.
template <typename T>
QHash<QString, QSet<T>> decodeTable(const KeyedDecoder& root, const char* key)
{
    QHash<QString, QSet<T>> table;
    if (!root.hasValue(key))
        return table;
    const auto object = root.nested(key);
    for (auto it = object.json().begin(); it != object.json().end(); ++it) {
        const QString host = QString::fromStdString(it.key());
        const auto values = JsonDecoder(it.value(), object.path() + QStringList {host}).decode<std::vector<T>>();
        table.insert(host, QSet<T>(values.begin(), values.end()));
    }
    return table;
}

QString describe(const DecodeError& error)
{
    return error.pathText().isEmpty() ? error.description()
                                      : QStringLiteral("%1 (at %2)").arg(error.description(), error.pathText());
}

} // namespace

ProjectStore::ProjectStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_file(filePath, QStringLiteral("project"), QStringLiteral("projects"))
    , m_general(makeGeneral())
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ProjectStore::save);
    // A change made just before quitting still reaches the disk.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProjectStore::flushPendingSave);
    load();
    s_current = this;
}

ProjectStore::~ProjectStore() { flushPendingSave(); }

ProjectStore* ProjectStore::current() { return s_current.data(); }

// ---- Loading and saving --------------------------------------------------------------

void ProjectStore::load()
{
    const auto fail = [&](const QString& reason) {
        m_loadFailure = QStringLiteral("%1 could not be loaded: %2").arg(m_file.fileName(), reason);
        qWarning("Mirovanti: %s; it is left untouched and nothing is saved this run", qUtf8Printable(*m_loadFailure));
    };
    std::optional<Json> json = m_file.read(Json::value_t::object, false);
    if (!json) {
        if (m_file.isReadOnly())
            fail(m_file.readOnlyReason());
        return;
    }

    std::vector<Project> projects;
    std::optional<Project> general;
    std::vector<Area> areas;
    std::optional<QUuid> selected;
    QHash<QString, QSet<QUuid>> dismissedIDs;
    QHash<QString, QSet<QString>> dismissedPaths;
    try {
        const auto root = JsonDecoder(*json).keyed();
        projects = decodeProjects(root.at("projects"));
        areas = root.decode<std::vector<Area>>("areas", {});
        selected = root.decodeIfPresent<QUuid>("selectedProjectID");
        general = root.decodeIfPresent<Project>("general");
        dismissedIDs = decodeTable<QUuid>(root, "dismissedRemoteIDs");
        dismissedPaths = decodeTable<QString>(root, "dismissedRemotePaths");
    } catch (const DecodeError& error) {
        // JSON of the document's shape that this build cannot read: a newer build may have written it.
        m_loadFailureMayBeNewer = true;
        fail(describe(error));
        return;
    }
    // Freeing a large parsed document costs about as much as decoding it;
    // a pool thread does it so start-up need not wait.
    QThreadPool::globalInstance()->start([json = std::move(*json)]() mutable { json = Json(); });

    m_projects = std::move(projects);
    if (general)
        m_general = sanitized(std::move(*general));
    m_areas = std::move(areas);
    m_dismissedRemoteIDs = std::move(dismissedIDs);
    m_dismissedRemotePaths = std::move(dismissedPaths);
    m_selectedProjectID = selected ? selected : (m_projects.empty() ? std::nullopt : std::optional(m_projects.front().id));
    m_keptNotice = m_file.notice();
    // The file is rewritten in this build's form.
    scheduleSave();
}

QString ProjectStore::takeKeptNotice()
{
    return std::exchange(m_keptNotice, QString());
}

std::shared_ptr<ProjectHost> ProjectStore::host(const Project& project)
{
    if (!project.hostID)
        return LocalHost::sharedHost();
    if (std::shared_ptr<ProjectHost> live = HostRegistry::shared().liveHost(*project.hostID))
        return live;
    return std::make_shared<OfflineHost>(*project.hostID, true);
}

void ProjectStore::save()
{
    m_saveTimer.stop();
    if (isReadOnly())
        return;
    std::optional<QString> failure = m_file.save(encodeDocument());
    if (failure)
        failure = QStringLiteral("Projects could not be saved to %1: %2").arg(m_file.path(), *failure);
    if (failure)
        qWarning("Mirovanti: %s", qUtf8Printable(*failure));
    if (failure != m_saveFailure) {
        m_saveFailure = failure;
        Q_EMIT saveFailureChanged();
    }
}

QByteArray ProjectStore::encodeDocument()
{
    // Projects are encoded one by one and spliced into the frame of the
    // document, which gives the same text as encoding the whole tree but
    // spares building and freeing a tree of every project. A project that
    // has not changed since the last write keeps the text it had then.
    Json frame {
        {"projects", Json::array()},
        {"areas", Json(m_areas)},
        {"general", m_general.toJson()},
        {"dismissedRemoteIDs", jsonTable(m_dismissedRemoteIDs)},
        {"dismissedRemotePaths", jsonTable(m_dismissedRemotePaths)},
    };
    putIfPresent(frame, "selectedProjectID", m_selectedProjectID);
    const QByteArray framed = dumpJsonPretty(frame);
    if (m_projects.empty() && m_file.kept.records.empty()) {
        m_encodedProjects.clear();
        return framed;
    }
    static constexpr QByteArrayView slot = "\n  \"projects\": []";
    const qsizetype split = framed.indexOf(slot) + slot.size() - 2;

    QByteArray out;
    out.reserve(std::max(m_documentSize, framed.size()));
    out.append(framed.constData(), split);
    out.append("[\n");
    // Projects changed since the last write are encoded on the thread pool;
    // they are plain values and only read there.
    struct Fresh {
        std::size_t index;
        QByteArray text;
    };
    std::vector<Fresh> fresh;
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        const auto cached = m_encodedProjects.constFind(m_projects[i].id);
        if (cached == m_encodedProjects.cend() || !(cached->record == m_projects[i]))
            fresh.push_back({i, {}});
    }
    QtConcurrent::blockingMap(fresh, [this](Fresh& entry) {
        entry.text = encodedElement(m_file.kept.written(m_projects[entry.index].toJson()));
    });

    QHash<QUuid, EncodedProject> encoded;
    encoded.reserve(qsizetype(m_projects.size()));
    auto next = fresh.begin();
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        const Project& project = m_projects[i];
        const EncodedProject entry = next != fresh.end() && next->index == i
            ? EncodedProject {project, std::move((next++)->text)}
            : m_encodedProjects.value(project.id);
        if (i)
            out.append(",\n");
        out.append(entry.text);
        encoded.insert(project.id, entry);
    }
    // The records this build could not read, as they were, after the others.
    for (std::size_t i = 0; i < m_file.kept.records.size(); ++i) {
        if (i || !m_projects.empty())
            out.append(",\n");
        out.append(encodedElement(m_file.kept.records[i]));
    }
    out.append("\n  ]");
    out.append(framed.constData() + split + 2, framed.size() - split - 2);
    m_encodedProjects = std::move(encoded);
    m_documentSize = out.size();
    return out;
}

QByteArray ProjectStore::encodedElement(const Json& record)
{
    // An element of the top-level list sits two levels deep: four spaces more a line.
    const QByteArray text = dumpJsonPretty(record);
    QByteArray out;
    out.reserve(text.size() + text.count('\n') * 4 + 4);
    out.append("    ");
    qsizetype from = 0;
    for (qsizetype newline; (newline = text.indexOf('\n', from)) >= 0; from = newline + 1) {
        out.append(text.constData() + from, newline + 1 - from);
        out.append("    ");
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

void ProjectStore::scheduleSave() { m_saveTimer.start(); }

void ProjectStore::flushPendingSave()
{
    if (m_saveTimer.isActive())
        save();
}

Project ProjectStore::makeGeneral()
{
    Project general;
    general.name = QStringLiteral("General Terminal");
    general.path = QDir::homePath();
    general.tint = TintColor::gray;
    general.sessions.push_back(SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell()));
    return general;
}

// Each record is read and repaired on the thread pool: a thousand projects
// take a while, and each is a value of its own. One that cannot be read is
// kept as it is; one that reads is held beside what was read when this
// build's form of it differs (a value this build does not know).
std::vector<Project> ProjectStore::decodeProjects(const JsonDecoder& list)
{
    if (!list.json().is_array())
        list.typeMismatch("Array");
    struct Slot {
        std::optional<Project> project;
        std::optional<Json> asDecoded; // when it differs from what was read
        QString failure;
    };
    std::vector<Slot> slots(list.json().size());
    QtConcurrent::blockingMap(slots, [&](Slot& slot) {
        // Each task has its own copy of the path's strings: copying a path
        // touches their reference counts, which tasks must not share.
        QStringList path;
        for (const QString& step : list.path())
            path.append(QString(step.constData(), step.size()));
        const std::size_t place = &slot - slots.data();
        try {
            Project project = JsonDecoder(list.json(), path).element(place).decode<Project>();
            if (Json asDecoded = project.toJson(); asDecoded != list.json()[place])
                slot.asDecoded = std::move(asDecoded);
            slot.project = sanitized(std::move(project));
        } catch (const DecodeError& error) {
            slot.failure = KeptRecords::causeOf(error);
        }
    });
    m_file.kept.clear();
    std::vector<Project> projects;
    projects.reserve(slots.size());
    for (std::size_t place = 0; place < slots.size(); ++place) {
        Slot& slot = slots[place];
        if (!slot.project) {
            m_file.kept.keep(list.json()[place], place + 1, slot.failure, "a project of projects.json");
            continue;
        }
        if (slot.asDecoded)
            m_file.kept.carry(list.json()[place], std::move(*slot.asDecoded));
        projects.push_back(std::move(*slot.project));
    }
    return projects;
}

Project ProjectStore::sanitized(Project project)
{
    std::erase_if(project.sessions, [](const SessionSpec& spec) { return spec.kind.isWeb(); });
    // The store loads before any server is connected, so a remote project's
    // host is offline and cannot tell: its files stay. Local files are asked
    // of this machine's file system, a link as itself: what it leads to (a
    // stalled mount) is not reached while the window waits for the list.
    if (!project.isRemote()) {
        HostFiles picked = HostFiles::pickedByPerson(LocalHost::shared());
        project.editorFiles.removeIf([&picked](const QString& path) { return !picked.exists(path); });
    }
    if (project.selectedEditorFile && !project.editorFiles.contains(*project.selectedEditorFile))
        project.selectedEditorFile = project.editorFiles.isEmpty() ? std::nullopt
                                                                   : std::optional(project.editorFiles.first());
    return project;
}

// ---- State -----------------------------------------------------------------------------

void ProjectStore::setProjects(std::vector<Project> projects)
{
    editProjects([&](std::vector<Project>& list) { list = std::move(projects); });
}

void ProjectStore::editProjects(const std::function<void(std::vector<Project>&)>& change)
{
    change(m_projects);
    Q_EMIT projectsChanged();
    scheduleSave();
}

void ProjectStore::setAreas(std::vector<Area> areas)
{
    editAreas([&](std::vector<Area>& list) { list = std::move(areas); });
}

void ProjectStore::editAreas(const std::function<void(std::vector<Area>&)>& change)
{
    change(m_areas);
    Q_EMIT areasChanged();
    scheduleSave();
}

void ProjectStore::setGeneral(Project general)
{
    m_general = std::move(general);
    Q_EMIT generalChanged();
    scheduleSave();
}

void ProjectStore::setSelectedProjectID(const std::optional<QUuid>& id)
{
    if (m_selectedProjectID == id)
        return;
    m_selectedProjectID = id;
    Q_EMIT selectedProjectIDChanged();
}

void ProjectStore::setAgentBrowserTabs(QHash<QUuid, QHash<QString, QUuid>> tabs)
{
    m_agentBrowserTabs = std::move(tabs);
    Q_EMIT agentBrowserTabsChanged();
}

void ProjectStore::setSelectedSession(const QUuid& projectID, const std::optional<QUuid>& sessionID)
{
    if (sessionID)
        m_selectedSession.insert(projectID, *sessionID);
    else
        m_selectedSession.remove(projectID);
    Q_EMIT selectedSessionChanged();
}

void ProjectStore::rekeyMemoryState(const QUuid& from, const std::optional<QUuid>& to)
{
    if (const auto session = m_selectedSession.take(from); !session.isNull() && to)
        m_selectedSession.insert(*to, session);
    Q_EMIT selectedSessionChanged();
    if (m_agentBrowserTabs.contains(from)) {
        auto tabs = m_agentBrowserTabs.take(from);
        if (to)
            m_agentBrowserTabs.insert(*to, std::move(tabs));
    }
    Q_EMIT agentBrowserTabsChanged();
}

void ProjectStore::setPresentingNewArea(bool presenting)
{
    m_isPresentingNewArea = presenting;
    Q_EMIT presentationChanged();
}

std::optional<QString> ProjectStore::projectChangeRefusal() const
{
    if (!isReadOnly())
        return std::nullopt;
    return QStringLiteral("Projects couldn't be read, so none can be added, moved or removed until the store is "
                          "fixed. Nothing has been overwritten.");
}

void ProjectStore::setPresentingAddRemoteProject(bool presenting)
{
    // What the sheet would add could never be saved.
    if (presenting && isReadOnly())
        return;
    m_isPresentingAddRemoteProject = presenting;
    Q_EMIT presentationChanged();
}

void ProjectStore::setPresentingAddLocalProject(bool presenting)
{
    if (presenting && isReadOnly())
        return;
    m_isPresentingAddLocalProject = presenting;
    Q_EMIT presentationChanged();
}

void ProjectStore::setMovingProject(std::optional<Project> project)
{
    if (project && isReadOnly())
        return;
    m_movingProject = std::move(project);
    Q_EMIT presentationChanged();
}

void ProjectStore::setPresentingQuickOpen(bool presenting)
{
    m_isPresentingQuickOpen = presenting;
    Q_EMIT presentationChanged();
}

// ---- Lookups ---------------------------------------------------------------------------

bool ProjectStore::update(const QUuid& id, const std::function<void(Project&)>& change)
{
    if (id == m_general.id) {
        change(m_general);
        Q_EMIT generalChanged();
    } else {
        const int at = indexOfID(m_projects, id);
        if (at < 0)
            return false;
        change(m_projects[at]);
        Q_EMIT projectsChanged();
    }
    scheduleSave();
    return true;
}

std::optional<Project> ProjectStore::project(const QUuid& id) const
{
    if (id == m_general.id)
        return m_general;
    if (const auto i = index(id))
        return m_projects[*i];
    return std::nullopt;
}

std::optional<Area> ProjectStore::area(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    const int at = indexOfID(m_areas, *id);
    return at < 0 ? std::nullopt : std::optional(m_areas[at]);
}

std::optional<int> ProjectStore::index(const QUuid& id) const
{
    const int at = indexOfID(m_projects, id);
    return at < 0 ? std::nullopt : std::optional(at);
}

QString ProjectStore::standardizedPath(const QString& path) { return QDir::cleanPath(path); }

} // namespace mirovanti
