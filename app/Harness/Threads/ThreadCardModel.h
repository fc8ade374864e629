#pragma once

// The rules of a thread card and its status ring, without widgets: the model
// shown beside the engine mark, whether the thread can be handed off, the
// card's fill and the ring's dot.

#include "app/Models/Project.h"

#include <QString>
#include <optional>

namespace mirovanti {

class HarnessSession;

namespace ThreadCardModel {

// The main role's label; a Codex or Gemini role without a model names the engine.
QString modelName(const HarnessSession& session);

// The team a thread in an isolated workspace can be handed to: the project's,
// while the person is signed in to the cloud account.
std::optional<QString> handoffTeam(const HarnessSession& session, const std::optional<Project>& project,
                                   bool signedIn);

// The card's fill: an open question wins over the pointer.
enum class Fill { question, hovered, rest };
Fill fill(const HarnessSession& session, bool hovering);

// The ring's centre dot, first match: busy in the tint, an open question in
// orange, an unseen reply (not on a selected ring) in full secondary, running
// or queued in the tint at 65 %, else the dim secondary.
enum class Dot { tint, question, unseen, running, rest };
Dot dot(const HarnessSession& session, bool selected);

} // namespace ThreadCardModel
} // namespace mirovanti
