#pragma once

#include "core/Harness/HarnessItem.h"

#include <optional>

namespace mirovanti::GeminiSessionIndex {

// A Gemini conversation built from a file: its top-level values and its
// messages, in order.
struct Document {
    Json fields = Json::object();
    std::vector<Json> messages;

    // Applies one object of the file: a "$set" update, a whole "messages"
    // list, one message (a later one with the same "id" replaces it in place),
    // or top-level values.
    void apply(const Json& object);
};

// The messages and tool calls of an agy conversation file (one JSON document
// with the extension "json", else JSON lines); none when it cannot be read.
std::optional<std::vector<HarnessItem>> transcript(const QString& path);

} // namespace mirovanti::GeminiSessionIndex
