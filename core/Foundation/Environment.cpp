/*
 * Copies the process environment into a sorted map, from one snapshot so that names and values
 * belong together.
 */
#include "core/Foundation/Environment.h"

#include <QProcessEnvironment>

namespace mirovanti {

Environment processEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    Environment env;
    for (const QString& key : system.keys())
        env.insert(key, system.value(key));
    return env;
}

} // namespace mirovanti
