// The thread-kind roles of the app settings.
#include "Models/AppSettings.h"

#include "Foundation/Defaults.h"
#include "Foundation/Json.h"

#include <QVariantMap>

namespace mirovanti {

namespace {

// These must be the same keys the settings store uses for its threadRole getters, or the two would
// read different values. The execute key starts with threadRole, the other five with threadModel.
QString appWideKey(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate: return QStringLiteral("threadModelOrchestrate");
    case ThreadKind::research: return QStringLiteral("threadModelResearch");
    case ThreadKind::build: return QStringLiteral("threadModelBuild");
    case ThreadKind::long_: return QStringLiteral("threadModelLong");
    case ThreadKind::execute: return QStringLiteral("threadRoleExecute");
    case ThreadKind::design: return QStringLiteral("threadModelDesign");
    }
    return {};
}

// A dictionary of texts to texts, else none.
std::optional<QVariantMap> textMap(const QVariant& value)
{
    // Types are compared without conversion, and one item that is not a text rejects the whole
    // map.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    for (const QVariant& item : map)
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
    return map;
}

} // namespace

ThreadRole AppSettings::defaultThreadRole(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate:
    case ThreadKind::long_: return {HarnessProvider::claude, QStringLiteral("fable"), {}};
    case ThreadKind::research: return {HarnessProvider::claude, QStringLiteral("sonnet"), {}};
    case ThreadKind::build:
    case ThreadKind::execute:
    case ThreadKind::design: break;
    }
    // The three remaining kinds share this role. No built-in role names an effort, which
    // hasExplicitThreadRole relies on.
    return {HarnessProvider::codex, QStringLiteral("gpt-6-astra"), {}};
}

QString AppSettings::threadRoleRaw(ThreadKind kind, const Defaults& defaults)
{
    // A value of another type counts as none, but a stored empty text is returned as it is.
    const QVariant stored = defaults.value(appWideKey(kind));
    return stored.typeId() == QMetaType::QString ? stored.toString() : defaultThreadRole(kind).stored();
}

QString AppSettings::threadRoleRaw(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults)
{
    if (!projectID)
        return threadRoleRaw(kind, defaults);
    const QString seedKey = QStringLiteral("projectThreadRoles.legacySeed");
    std::optional<QVariantMap> seed = textMap(defaults.value(seedKey));
    // The first read for any project stores a snapshot of the app-wide roles, so this lookup can
    // write. Later app-wide changes do not reach projects that follow the snapshot. A malformed
    // seed is rebuilt in the same way.
    if (!seed) {
        seed = QVariantMap();
        for (ThreadKind each : allCases<ThreadKind>())
            seed->insert(toString(each), threadRoleRaw(each, defaults));
        defaults.setValue(seedKey, *seed);
    }
    // A project's own map replaces the seed whole. A kind missing from it falls through to the
    // current app-wide role, not to the one in the seed.
    const QVariantMap roles =
        textMap(defaults.value(QStringLiteral("projectThreadRoles.") + uuidText(*projectID))).value_or(*seed);
    const auto it = roles.constFind(toString(kind));
    return it != roles.constEnd() ? it->toString() : threadRoleRaw(kind, defaults);
}

bool AppSettings::hasExplicitThreadRole(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults)
{
    const ThreadRole role = ThreadRole::fromStored(threadRoleRaw(kind, projectID, defaults));
    const ThreadRole builtIn = defaultThreadRole(kind);
    // A stored role equal to the built-in one does not count as explicit, while any effort at all
    // does.
    return role.provider != builtIn.provider || role.model != builtIn.model || !role.effort.isEmpty();
}

} // namespace mirovanti
