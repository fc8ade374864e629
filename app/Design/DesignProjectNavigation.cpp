/*
 * Ties a browser's state to one key in the user defaults; the constructor picks the key and loads
 * the record at once. open() and showProjects() change the members and then call persist(), which
 * rewrites the entire record before it emits `changed`, so a listener that reads the defaults
 * finds the new state. sorted() uses the same opening dates to order a list handed in by the
 * caller and changes nothing.
 */
#include "app/Design/DesignProjectNavigation.h"

#include "app/Design/DesignMigration.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <algorithm>

namespace mirovanti {

DesignProjectNavigation::DesignProjectNavigation(const QString& directory, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_key(QStringLiteral("designProjectNavigation:") + standardizedDesignPath(directory))
{
    load();
}

DesignProjectNavigation::DesignProjectNavigation(const QString& hostID, const QUuid& workProjectID,
                                                 Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_key(QStringLiteral("workDesignNavigation:") + QString::fromLatin1(hostID.toUtf8().toBase64())
            + QLatin1Char(':') + uuidText(workProjectID))
{
    load();
}

void DesignProjectNavigation::load()
{
    // Anything but a whole record reads as the default state, silently.
    const QVariant stored = m_defaults.value(m_key);
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    const QByteArray bytes = stored.toByteArray();
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends the load below.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object())
        return;
    const auto level = json.find("level");
    const auto opened = json.find("opened");
    if (level == json.end() || !level->is_string() || opened == json.end() || !opened->is_object())
        return;
    // Collected aside and moved in at the end, so one bad id or date drops the whole record
    // instead of leaving half of it in the members.
    std::map<QUuid, QDateTime> dates;
    for (auto it = opened->begin(); it != opened->end(); ++it) {
        const std::optional<QUuid> id = parseUuid(QString::fromStdString(it.key()));
        if (!id || !it.value().is_number())
            return;
        dates[*id] = fromReferenceSeconds(it.value().get<double>());
    }
    if (*level == "projects")
        m_level = Level::projects;
    else if (*level == "project")
        m_level = Level::project;
    else
        return;
    m_opened = std::move(dates);
}

void DesignProjectNavigation::persist()
{
    Json opened = Json::object();
    for (const auto& [id, date] : m_opened)
        opened[uuidText(id).toStdString()] = referenceSeconds(date);
    const Json json = {{"level", m_level == Level::project ? "project" : "projects"}, {"opened", std::move(opened)}};
    m_defaults.setValue(m_key, dumpJson(json));
    Q_EMIT changed();
}

void DesignProjectNavigation::open(const QUuid& id, const QDateTime& date)
{
    m_opened[id] = date;
    m_level = Level::project;
    persist();
}

void DesignProjectNavigation::showProjects()
{
    m_level = Level::projects;
    persist();
}

std::vector<DesignProject> DesignProjectNavigation::sorted(std::vector<DesignProject> projects) const
{
    // A design never opened here competes with its creation date: one created on day 2 ranks below
    // one created on day 1 but opened on day 3.
    const auto recency = [this](const DesignProject& project) {
        const auto found = m_opened.find(project.id);
        return found != m_opened.end() ? found->second : project.created;
    };
    std::stable_sort(projects.begin(), projects.end(), [&](const DesignProject& a, const DesignProject& b) {
        const QDateTime left = recency(a);
        const QDateTime right = recency(b);
        if (left != right)
            return left > right;
        // Distinct ids give distinct text, so the result does not depend on the incoming order.
        return uuidText(a.id) < uuidText(b.id);
    });
    return projects;
}

} // namespace mirovanti
