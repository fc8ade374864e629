#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QString>
#include <optional>

namespace mirovanti {

class HarnessSession;
struct Project;

// What changing a project's account for an engine does to its
// conversations, as the question before the change explains it.
struct EngineProfileSwitchImpact {
    enum class Continuation {
        unchanged,    // a ready-made explanation (`explanation`): a design agent's new session
        native,       // the conversation goes on with its own engine session
        summary,      // it opens a new engine session with a summary
        remoteUpdate, // its host cannot move it; only new sessions follow
        defaultOnly,  // no conversation moves; only new ones use the account
    };
    Continuation continuation = Continuation::native;
    bool stopsRunningTurn = false;
    int others = 0;  // conversations moving with the project besides the shown one
    int waiting = 0; // of those moving, the busy ones
    QString explanation; // the text of `unchanged`

    bool operator==(const EngineProfileSwitchImpact&) const = default;

    // None when the change needs no question.
    static std::optional<EngineProfileSwitchImpact> project(HarnessProvider provider, const Project& project);
    // A design agent changing engine or account starts a new session; none
    // when its conversation is empty and idle.
    static std::optional<EngineProfileSwitchImpact> designEngine(const HarnessSession& session);

    // The plain confirmation's explanation.
    QString message(const QString& profileName) const;
    // The explanation of the choice between the whole project and one conversation.
    QString scopeMessage(const QString& profileName, HarnessProvider provider) const;
    // "Whole Project (<count>)".
    QString projectButton() const;
};

} // namespace mirovanti
