#pragma once

// Table-driven checks of whole lines through CLIEvent::decode.

#include "core/Harness/CLIEvents/CLIEvent.h"

#include <gtest/gtest.h>

namespace mirovanti::test {

struct LineCase {
    const char* line;
    CLIEvent::Case kind;
    // nullptr: a clean decode; otherwise the exact diagnostic.
    const char* diagnostic = nullptr;
};

inline CLIEvent::Decoded decodeText(const char* line) { return CLIEvent::decode(QByteArray(line)); }

inline void expectLines(std::initializer_list<LineCase> cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto decoded = decodeText(c.line);
        EXPECT_EQ(decoded.event.kind(), c.kind);
        EXPECT_EQ(decoded.original, QByteArray(c.line));
        if (c.diagnostic)
            EXPECT_EQ(decoded.diagnostic.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.diagnostic));
        else
            EXPECT_FALSE(decoded.diagnostic) << decoded.diagnostic->toStdString();
    }
}

// Decodes a line that must decode cleanly to the record T.
template <typename T>
T decodeRecord(const char* line)
{
    const auto decoded = decodeText(line);
    EXPECT_FALSE(decoded.diagnostic) << line << ": " << decoded.diagnostic.value_or(QString()).toStdString();
    const T* record = decoded.event.as<T>();
    if (!record) {
        ADD_FAILURE() << "wrong case for " << line;
        return T {};
    }
    return *record;
}

// The event written back, parsed for comparison.
inline Json reencoded(const char* line) { return decodeText(line).event.toJson(); }

inline Json json(const char* text) { return Json::parse(text); }

} // namespace mirovanti::test
