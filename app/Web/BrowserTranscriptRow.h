#pragma once

#include "Harness/HarnessItem.h"

namespace mirovanti {

// The stored form of a transcript row wherever a transcript is kept as JSON
// outside the conversation core: the row's fields, its kind and status as
// one-key objects and its tool input as Base64 of the input's JSON text.
namespace BrowserTranscriptRow {

Json toJson(const HarnessItem& row);
// Read whole or not at all: throws DecodeError.
HarnessItem fromJson(const JsonDecoder& decoder);

} // namespace BrowserTranscriptRow
} // namespace mirovanti
