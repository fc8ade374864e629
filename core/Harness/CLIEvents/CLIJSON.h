#pragma once

#include "core/Foundation/Json.h"

namespace mirovanti {

// A free-form JSON value inside an engine event record (tool arguments, tool
// results, error codes, control payloads).
//
// Every number is held as a double. Reading refuses an integer that a double
// cannot hold exactly ("integer precision"), so a value that reaches a
// consumer means what the engine wrote.
class CLIJSON {
public:
    enum class Kind { object, array, string, number, boolean, null };

    CLIJSON() = default; // null

    Kind kind() const;

    // The plain JSON value, numbers as doubles.
    const Json& foundation() const { return m_value; }

    // Tries null, boolean, string, number, object, array in turn; when all
    // fail, the array attempt's error is the one raised.
    static CLIJSON fromJson(const JsonDecoder& decoder);
    // A value that must be an object of JSON values (tool inputs, payloads).
    static CLIJSON objectFromJson(const JsonDecoder& decoder);
    Json toJson() const { return m_value; }

    // Same kind and equal payloads; objects whatever their key order, 1 == 1.0.
    friend bool operator==(const CLIJSON& a, const CLIJSON& b) { return a.m_value == b.m_value; }

private:
    explicit CLIJSON(Json value) : m_value(std::move(value)) {}

    Json m_value;
};

} // namespace mirovanti
