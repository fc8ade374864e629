#pragma once

// What the agent library shows of a definition, without widgets: the search
// match, the form's rules and offers, the texts of kinds, scopes and tints.

#include "app/Models/AgentLibrary.h"

#include <QStringList>
#include <vector>

namespace mirovanti::AgentPresentation {

// The icons the appearance popover offers, in order.
const QStringList& icons();
// The popover's cells: the offered icons, led by the agent's own when it is not among them.
QStringList iconCells(const QString& icon);

// The query with white space trimmed; empty matches all. Otherwise the name
// or the description holds it, case and accents ignored.
bool matches(const AgentDefinition& agent, const QString& search);
// The definitions of `agents` that match, in their order.
std::vector<AgentDefinition> matching(const std::vector<AgentDefinition>& agents, const QString& search);

// Saving needs a name that gives a file name: letters or digits.
bool canSave(const AgentDefinition& agent);
// What "Write it myself" starts from.
AgentDefinition blank();
// The first slug of `name` that no definition of the scope has ("code-reviewer-2").
QString freeSlug(const QString& name, AgentDefinition::Scope scope, const std::vector<AgentDefinition>& agents);

// "This project" or "All projects".
QString scopeLabel(AgentDefinition::Scope scope);
// "Blue", ..., "Gray".
QString tintLabel(TintColor tint);
// The card's tooltip: the command line a thread starts with.
QString runHelp(const AgentDefinition& agent);

} // namespace mirovanti::AgentPresentation
