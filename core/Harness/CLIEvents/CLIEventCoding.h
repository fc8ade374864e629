#pragma once

// Small helpers shared by the record implementations of CLIEvent.

#include "core/Harness/CLIEvents/CLIJSON.h"

namespace mirovanti::cli_coding {

// A key the record's own type makes required: absent or null fails as the
// keyed decoder reports it.
inline void require(const KeyedDecoder& k, const char* key) { (void)k.at(key); }

// An optional object of JSON values.
inline std::optional<CLIJSON> objectIfPresent(const KeyedDecoder& k, const char* key)
{
    if (!k.hasValue(key))
        return std::nullopt;
    return CLIJSON::objectFromJson(k.at(key));
}

} // namespace mirovanti::cli_coding
