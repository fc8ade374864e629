#pragma once

#include <QString>

namespace mirovanti {

// The standing instructions of the design canvas agent, which draws screens
// as .tsx artboard files in a project's design folder.
namespace BrisentaPrompts {

// The system prompt with "{DIR}" standing for the design folder.
const QString& artifactTemplate();
// The template with every "{DIR}" replaced by `designDir`, nothing else filled.
QString artifactSystemPrompt(const QString& designDir);
// The senior-craft rubric; begins with two line breaks.
const QString& craft();
// The reference-research procedure for the Mobbin screen library; begins
// with two line breaks.
const QString& mobbinResearch();

} // namespace BrisentaPrompts
} // namespace mirovanti
