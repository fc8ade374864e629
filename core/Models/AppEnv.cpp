/*
 * Looks up, sets and spells out variables under several prefixes, the current one first.
 */
#include "core/Models/AppEnv.h"

namespace mirovanti::AppEnv {

std::optional<QString> value(const QString& name, const Environment& env)
{
    for (const char* prefix : readPrefixes) {
        const auto it = env.constFind(QLatin1String(prefix) + name);
        if (it != env.constEnd())
            return it.value();
    }
    return std::nullopt;
}

void set(const QString& name, const QString& value, Environment& env)
{
    for (const char* prefix : prefixes)
        env.insert(QLatin1String(prefix) + name, value);
}

QString shell(const QString& name, const QString& fallback)
{
    // shell("PORT", "80") gives ${MIROVANTI_PORT:-${BRISENTA_PORT:-80}}; the ":-" passes over an
    // empty variable, while value returns it.
    return QStringLiteral("${MIROVANTI_") + name + QStringLiteral(":-${BRISENTA_") + name + QStringLiteral(":-")
        + fallback + QStringLiteral("}}");
}

} // namespace mirovanti::AppEnv
