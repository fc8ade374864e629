#pragma once

#include "core/Design/DesignTeam.h"

#include <QString>

namespace mirovanti::DesignTeamPrompts {

// What Codex is asked to draw and where to copy each PNG.
QString prompt(const DesignJob& job, const QString& root, const QString& artDirection, const QString& palette);
// The same for agy, which stages its images under assets/.agy first.
QString agyPrompt(const DesignJob& job, const QString& root, const QString& artDirection, const QString& palette);
// A file-name stem: case and accents folded, runs of other characters made
// one "-", at most 64 characters; "asset" when nothing is left.
QString slug(const QString& text);

} // namespace mirovanti::DesignTeamPrompts
