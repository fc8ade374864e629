#include "app/Design/DesignProjectNavigation.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QDir>

namespace mirovanti {

DesignProjectNavigation::DesignProjectNavigation(const QString& directory, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_key(QStringLiteral("designProjectNavigation:") + QDir::cleanPath(directory))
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
    // Anything unreadable is the default state, left unwritten until the next change.
    const QByteArray stored = m_defaults.value(m_key).toByteArray();
    const Json json = Json::parse(stored.constBegin(), stored.constEnd(), nullptr, false);
    if (!json.is_object())
        return;
    const auto level = json.find("level");
    const auto opened = json.find("opened");
    if (level == json.end() || !level->is_string() || opened == json.end() || !opened->is_object())
        return;
    Saved saved;
    if (*level == "project")
        saved.level = Level::project;
    else if (*level != "projects")
        return;
    for (const auto& [text, date] : opened->items()) {
        const std::optional<QUuid> id = parseUuid(QString::fromStdString(text));
        if (!id || !date.is_number())
            return;
        saved.opened[*id] = fromReferenceSeconds(date.get<double>());
    }
    m_saved = std::move(saved);
}

void DesignProjectNavigation::persist()
{
    Json opened = Json::object();
    for (const auto& [id, date] : m_saved.opened)
        opened[uuidText(id).toStdString()] = referenceSeconds(date);
    const Json json = {{"level", m_saved.level == Level::project ? "project" : "projects"}, {"opened", opened}};
    m_defaults.setValue(m_key, dumpJson(json));
}

void DesignProjectNavigation::open(const QUuid& id, const QDateTime& date)
{
    m_saved.opened[id] = date;
    m_saved.level = Level::project;
    persist();
    Q_EMIT changed();
}

void DesignProjectNavigation::showProjects()
{
    m_saved.level = Level::projects;
    persist();
    Q_EMIT changed();
}

} // namespace mirovanti
