/*
 * Keeps the list of known projects in memory, most recently opened first, and writes each change
 * through to the store. The constructor loads the list, the active project and the onboarding
 * flags; after that the memory copy answers lookups. A project's id is computed from its path, so
 * adding a known path updates its entry instead of making a second one. Changes that affect the
 * open time sort the list again, which makes earlier indexes useless.
 */
#include "app/Brisenta/BrisentaProjects.h"

#include "app/Brisenta/BrisentaStore.h"
#include "core/Foundation/BlankTrimming.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti {

namespace {

const QString activeProjectKey = QStringLiteral("activeProjectId");

// Turns a stored record back into a project. The id, name and path are required and a record
// lacking one is skipped; a missing or non-numeric time becomes 0, and a missing workspace stays
// unset. The keys must match those persist writes.
std::optional<BrisentaProject> projectFrom(const Json& record)
{
    const auto text = [&](const char* key) -> std::optional<QString> {
        if (!record.contains(key) || !record[key].is_string())
            return std::nullopt;
        return QString::fromStdString(record[key].get<std::string>());
    };
    const auto number = [&](const char* key) -> qint64 {
        return record.contains(key) && record[key].is_number() ? BrisentaStore::int64(record[key]) : 0;
    };
    const auto id = text("id");
    const auto name = text("name");
    const auto path = text("path");
    if (!id || !name || !path)
        return std::nullopt;
    return BrisentaProject {*id, *name, *path, number("createdAt"), number("lastOpenedAt"), text("workspaceId")};
}

} // namespace

QString BrisentaProject::initials() const
{
    const QString trimmed = trimmedSpacesAndTabs(name);
    // A blank name gives two middle dots, so there is something to show.
    if (trimmed.isEmpty())
        return QStringLiteral("\u00b7\u00b7");
    // Counts whole visible characters, so an accent or emoji made of several code units is not cut
    // apart. "my app" gives "MY".
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, trimmed);
    characters.toNextBoundary();
    const qsizetype second = characters.toNextBoundary();
    // With a single character the second boundary does not exist (-1), and the whole text is used.
    return trimmed.left(second < 0 ? trimmed.size() : second).toUpper();
}

BrisentaProjects& BrisentaProjects::shared()
{
    static BrisentaProjects projects(BrisentaStore::shared());
    return projects;
}

BrisentaProjects::BrisentaProjects(BrisentaStore& store, QObject* parent)
    : QObject(parent)
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_store(store)
    , m_activeProjectID(store.value(activeProjectKey))
    , m_onboardingDone(store.value(QStringLiteral("onboardingDone")) == QLatin1String("1"))
    , m_onboardingSkipped(store.value(QStringLiteral("onboardingSkipped")) == QLatin1String("1"))
{
    for (const Json& record : store.projects())
        if (auto project = projectFrom(record))
            m_projects.append(std::move(*project));
    // The store's order is not relied on.
    sort();
}

qsizetype BrisentaProjects::indexOf(const QString& id) const
{
    const auto it = std::find_if(m_projects.begin(), m_projects.end(),
                                 [&](const BrisentaProject& project) { return project.id == id; });
    return it == m_projects.end() ? -1 : it - m_projects.begin();
}

void BrisentaProjects::persist(const BrisentaProject& project)
{
    Json record = {{"id", project.id.toStdString()},
                   {"name", project.name.toStdString()},
                   {"path", project.path.toStdString()},
                   {"createdAt", project.createdAt},
                   {"lastOpenedAt", project.lastOpenedAt}};
    // Left out when unset, which projectFrom reads back as no workspace.
    if (project.workspaceID)
        record["workspaceId"] = project.workspaceID->toStdString();
    m_store.upsertProject(record);
}

void BrisentaProjects::sort()
{
    // Newest first. Being stable, it keeps projects with equal times in their earlier order: 5, 9,
    // 5 becomes 9 and then the two 5s as they stood.
    std::stable_sort(m_projects.begin(), m_projects.end(), [](const BrisentaProject& a, const BrisentaProject& b) {
        return a.lastOpenedAt > b.lastOpenedAt;
    });
}

BrisentaProject BrisentaProjects::add(const QString& path, const std::optional<QString>& name,
                                      const std::optional<QString>& workspaceID)
{
    const QString projectID = id(path);
    const qint64 now = clock();
    // Worked on as a copy, since the sort below may move the entry away from its index.
    BrisentaProject project;
    if (const qsizetype index = indexOf(projectID); index >= 0) {
        project = m_projects[index];
        // For a known project a missing or empty name keeps the current one, and a missing
        // workspace keeps the current workspace. The path and creation time are not touched.
        if (name && !name->isEmpty())
            project.name = *name;
        if (workspaceID)
            project.workspaceID = workspaceID;
        project.lastOpenedAt = now;
        m_projects[index] = project;
    } else {
        const QString trimmed = trimmedSpacesAndTabs(name.value_or(QString()));
        // A blank name falls back to the folder's: "/work/site/" is listed as "site".
        project = {projectID, trimmed.isEmpty() ? basename(path) : trimmed, path, now, now, workspaceID};
        m_projects.append(project);
    }
    persist(project);
    sort();
    Q_EMIT changed();
    return project;
}

void BrisentaProjects::remove(const QString& projectID)
{
    m_projects.removeIf([&](const BrisentaProject& project) { return project.id == projectID; });
    m_store.deleteProject(projectID);
    // The active id is dropped from memory and store alike, so the next start does not load the id
    // of a removed project.
    if (m_activeProjectID == projectID) {
        m_activeProjectID.reset();
        m_store.removeValue(activeProjectKey);
    }
    Q_EMIT changed();
}

void BrisentaProjects::rename(const QString& projectID, const QString& name)
{
    const QString trimmed = trimmedSpacesAndTabs(name);
    const qsizetype index = indexOf(projectID);
    // Blank, unknown and unchanged names end here, with no write and no signal. A rename leaves
    // the open time alone, so no sort is needed.
    if (trimmed.isEmpty() || index < 0 || m_projects[index].name == trimmed)
        return;
    m_projects[index].name = trimmed;
    persist(m_projects[index]);
    Q_EMIT changed();
}

void BrisentaProjects::touch(const QString& projectID)
{
    const qsizetype index = indexOf(projectID);
    if (index < 0)
        return;
    m_projects[index].lastOpenedAt = clock();
    // Saved before sorting, while the index still points at this project.
    persist(m_projects[index]);
    sort();
    Q_EMIT changed();
}

void BrisentaProjects::setActiveProject(const std::optional<QString>& projectID)
{
    m_activeProjectID = projectID;
    if (projectID)
        m_store.setValue(*projectID, activeProjectKey);
    else
        m_store.removeValue(activeProjectKey);
    Q_EMIT changed();
}

// Changes memory and signals, but writes nothing; finishOnboarding does the storing.
void BrisentaProjects::setOnboardingDone(bool done)
{
    if (done == m_onboardingDone)
        return;
    m_onboardingDone = done;
    Q_EMIT changed();
}

void BrisentaProjects::setOnboardingSkipped(bool skipped)
{
    if (skipped == m_onboardingSkipped)
        return;
    m_onboardingSkipped = skipped;
    Q_EMIT changed();
}

void BrisentaProjects::finishOnboarding(bool skipped)
{
    // Set before the done flag, so a listener that sees onboarding end already reads the right
    // skipped value.
    setOnboardingSkipped(skipped);
    m_store.setValue(skipped ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("onboardingSkipped"));
    setOnboardingDone(true);
    m_store.setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
}

QString BrisentaProjects::slug(const QString& name)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    QString text = trimmedSpacesAndTabs(name).toLower();
    // A run of other characters becomes one hyphen: "My App!!" turns into "my-app-", and the loops
    // below trim it to "my-app". Letters outside a to z count as other characters too.
    text.replace(outside, QStringLiteral("-"));
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char('-'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('-'))
        --end;
    text = text.mid(start, end - start);
    // A name with no usable character, such as "!!", would leave nothing, so it gets a fixed word.
    return text.isEmpty() ? QStringLiteral("untitled") : text;
}

// Hashes the path's UTF-16 units, wrapping at 32 bits, into eight hex digits padded with zeros; an
// empty path gives "811c9dc5". Stored records are found by this id, so a change to the calculation
// would cut existing projects off from their paths.
QString BrisentaProjects::id(const QString& path)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : path) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString BrisentaProjects::basename(const QString& path)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString trimmed = path;
    trimmed.remove(trailingSlashes);
    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path of slashes alone has no last piece and is returned as it is, so "/" stays "/".
    return pieces.isEmpty() ? path : pieces.last();
}

} // namespace mirovanti
