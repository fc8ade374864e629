#pragma once

#include "core/Foundation/Environment.h"

#include <optional>

namespace mirovanti {

// Environment variables under the product prefix, with the former prefix as
// fallback, for our own processes and for the shell scripts we write.
namespace AppEnv {

// Written: the product's prefix and the former one.
inline constexpr const char* prefixes[] = {"MIROVANTI_", "BRISENTA_"};
// Read, in this order: those two, then the oldest product's.
inline constexpr const char* readPrefixes[] = {"MIROVANTI_", "BRISENTA_", "QELMAR_"};

// The form of the first reading prefix that is present (even empty).
std::optional<QString> value(const QString& name, const Environment& env);
// Sets the name under both prefixes.
void set(const QString& name, const QString& value, Environment& env);
// A POSIX parameter expansion giving the first non-empty of the two forms,
// else `fallback` (inserted verbatim).
QString shell(const QString& name, const QString& fallback);

} // namespace AppEnv
} // namespace mirovanti
