#pragma once

// The fixed texts an engine's system prompt is composed of. Each carries its
// own leading and trailing line breaks, so they are joined directly.

#include "core/Harness/ThreadOptions.h"

#include <QString>
#include <optional>

namespace mirovanti::EngineBriefings {

// ---- Claude ------------------------------------------------------------------

const QString& claudeProjectBriefing();
// When Codex is enabled in the project's roster.
const QString& codexRosterNote();
// When Gemini is enabled in the project's roster.
const QString& agyRosterNote();
const QString& sharedCheckoutRules();
// Also given to Codex and agy.
const QString& designProjectBlock();
// The reply-language rule followed by the report rules.
const QString& claudeClosingRules();

// ---- Thread rules of Codex and agy --------------------------------------------

// "<how-this-thread-works>" and one line break.
const QString& threadRulesOpening();
// Main conversation; the lead line follows after two line breaks.
const QString& mainAgentOpening();
const QString& mainAgentLead();
// Worker thread; its kind's text follows after two line breaks.
const QString& workerOpening();
const QString& orchestrateText();
const QString& researchText();
const QString& buildText();
const QString& executeText();
const QString& designText();
// What a worker of the kind is told: build covers long, execute covers no kind.
const QString& workerKindText(std::optional<ThreadKind> kind);
const QString& workingRules();
// agy only, right after the working rules.
const QString& agyToolRules();
const QString& threadRulesClosing();
// Main conversation only.
const QString& smallWorkRule();
const QString& replyLanguageRule();
const QString& reportRules();

} // namespace mirovanti::EngineBriefings
