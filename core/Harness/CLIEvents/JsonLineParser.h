#pragma once

#include "core/Foundation/Json.h"

#include <QByteArrayView>

namespace mirovanti {

// Parses one line of engine output into a Json value.
//
// Engines print megabytes of mostly string content, and the library parser
// tops out near the rate they print at; this one accepts exactly the same
// texts and yields the same values (integers stay signed or unsigned 64-bit,
// larger ones become doubles, duplicate keys keep the last value, a leading
// byte order mark is skipped), several times faster. Values nested deeper than
// kMaxDepth are refused, so nothing downstream recurses without bound.
//
// A text that is not JSON raises DataCorrupted at the empty path.
Json parseJsonLine(QByteArrayView bytes);

inline constexpr int kJsonLineMaxDepth = 512;

} // namespace mirovanti
