/*
 * Settles which engine role and account a conversation uses, and tells whether an engine can be
 * used in a project. A resolution starts from the caller's role or the stored one, fills in a
 * missing Claude model, and then looks up the account for the engine that came out. The shared
 * instance holds no state; stored roles are read from the settings on each call.
 */
#include "Harness/EngineAvailability.h"

#include "Brisenta/ExecutableLookup.h"
#include "Foundation/Defaults.h"
#include "Harness/ProjectEngineRoster.h"
#include "Models/AppSettings.h"

#include <QDir>

namespace mirovanti {

std::optional<QString> EngineAvailability::Resolution::message() const
{
    // A selection without a note means the preferred engine runs, so a reason is not shown even if
    // one is set.
    if (selection && !note)
        return std::nullopt;
    // A note wins over the reason, with or without a selection.
    if (note)
        return note;
    return reason.isEmpty() ? std::nullopt : std::optional(reason);
}

EngineAvailability& EngineAvailability::shared()
{
    static EngineAvailability instance;
    return instance;
}

EngineAvailability::Resolution EngineAvailability::resolve(const std::optional<ThreadRole>& preferred,
                                                           const std::optional<ThreadKind>& kind,
                                                           const std::optional<QUuid>& projectID,
                                                           const QMap<HarnessProvider, QUuid>& profiles, bool, bool,
                                                           bool) const
{
    ThreadRole chosen = preferred ? *preferred : kind ? role(*kind, projectID) : ThreadRole {};
    // Only Claude gets a model filled in; another engine's empty model is passed on empty.
    if (chosen.provider == HarnessProvider::claude && chosen.model.isEmpty())
        chosen.model = toString(HarnessModel::opus);
    Selection selection {chosen, std::nullopt};
    // Looked up after the provider is final. Without an entry the account stays unset, where
    // value() alone would give a null id that looks like a choice.
    if (profiles.contains(chosen.provider))
        selection.profileID = profiles.value(chosen.provider);
    return {selection, {}, std::nullopt};
}

bool EngineAvailability::available(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    // The roster is asked first, so a disabled engine costs no program lookup.
    if (!ProjectEngineRoster::isEnabled(provider, projectID))
        return false;
    // Whether it is signed in is not known here yet.
    const QString program = provider == HarnessProvider::gemini ? QStringLiteral("agy") : toString(provider);
    return ExecutableLookup::which(program, std::nullopt, QDir::homePath()).has_value();
}

ThreadRole EngineAvailability::role(ThreadKind kind, const std::optional<QUuid>& projectID)
{
    // The stored role stands until it is checked against the engines that are usable.
    return ThreadRole::fromStored(AppSettings::threadRoleRaw(kind, projectID, Defaults::standard()));
}

} // namespace mirovanti
