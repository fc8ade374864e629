/*
 * Joins provider, roots and session into one key; an unnamed session is replaced by the
 * conversation id.
 */
#include "core/Usage/SessionUsageDescriptor.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

QString SessionUsageDescriptor::key() const
{
    return provider + QLatin1Char(':') + roots.join(QLatin1Char(':')) + QLatin1Char(':')
        + (session ? *session : uuidText(id));
}

} // namespace mirovanti
