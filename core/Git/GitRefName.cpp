/*
 * Checks a ref name by whole-name rules, then by character, then by each part between slashes, and
 * refuses it at the first breach.
 */
#include "core/Git/GitRefName.h"

#include <QStringList>

namespace mirovanti {

bool isValidGitRefName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name == QLatin1String("@")
        || name.endsWith(QLatin1Char('.')) || name.contains(QLatin1String(".."))
        || name.contains(QLatin1String("@{")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == ' ' || u == '~' || u == '^' || u == ':' || u == '?' || u == '*'
            || u == '[' || u == '\\')
            return false;
    }
    // Empty parts are kept by split, which catches "/a", "a/" and "a//b". The ".lock" ending is
    // refused in any part, so "a.lock/b" fails too.
    for (const QString& component : name.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component.startsWith(QLatin1Char('.')) || component.endsWith(QLatin1String(".lock")))
            return false;
    }
    return true;
}

} // namespace mirovanti
