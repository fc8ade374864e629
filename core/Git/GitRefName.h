#pragma once

#include <QString>

namespace mirovanti {

// Whether a name from outside may reach git as a ref: git's ref-name rules
// (one-level names allowed) and no leading "-", so it can never be an option.
bool isValidGitRefName(const QString& name);

} // namespace mirovanti
