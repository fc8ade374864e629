/*
 * Keeps one small state per project in a map and mirrors it to the defaults as a JSON object. A
 * read tries the map first and parses the stored bytes only for a project not yet saved in this
 * run. A save compares with that same read, updates map and defaults, then emits the signal.
 */
#include "app/Design/WorkDesignStudioController.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

namespace mirovanti {

WorkDesignStudioController& WorkDesignStudioController::shared()
{
    static WorkDesignStudioController controller(Defaults::standard());
    return controller;
}

WorkDesignStudioController::WorkDesignStudioController(Defaults& defaults)
    : m_defaults(defaults)
{
}

QString WorkDesignStudioController::defaultsKey(const QUuid& projectID)
{
    return QStringLiteral("workDesignStudio.") + uuidText(projectID);
}

WorkDesignStudioController::Saved WorkDesignStudioController::state(const QUuid& projectID) const
{
    if (const auto held = m_states.constFind(projectID); held != m_states.cend())
        return *held;
    // The parsed result is not put into the map, so each call parses again until the first save.
    const QByteArray stored = m_defaults.value(defaultsKey(projectID)).toByteArray();
    // With exceptions off, malformed or empty bytes give a discarded value, which is no object and
    // so ends as the default state.
    const Json json = Json::parse(stored.constBegin(), stored.constEnd(), nullptr, false);
    if (!json.is_object())
        return {};
    // "isOpen" is required; a record without it, or with a "selectedID" that is no UUID, is unreadable.
    const auto open = json.find("isOpen");
    if (open == json.end() || !open->is_boolean())
        return {};
    Saved saved;
    saved.isOpen = open->get<bool>();
    if (const auto selected = json.find("selectedID"); selected != json.end()) {
        if (!selected->is_string())
            return {};
        saved.selectedID = parseUuid(QString::fromStdString(selected->get<std::string>()));
        if (!saved.selectedID)
            return {};
    }
    return saved;
}

void WorkDesignStudioController::save(const Saved& saved, const QUuid& projectID)
{
    // What is held, or else stored, is already this state.
    if (state(projectID) == saved)
        return;
    // Held before the signal goes out, so a slot that calls `state` gets the new value.
    m_states.insert(projectID, saved);
    Json json = {{"isOpen", saved.isOpen}};
    if (saved.selectedID)
        json["selectedID"] = uuidText(*saved.selectedID).toStdString();
    m_defaults.setValue(defaultsKey(projectID), dumpJson(json));
    Q_EMIT changed(projectID);
}

} // namespace mirovanti
