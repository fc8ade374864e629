#pragma once

#include "core/Harness/HarnessItem.h"

namespace mirovanti {

// The highest numbers the rows' ids have used: "h<n>" for the app's own rows,
// "codex-<turn>-…" and "gemini-<turn>-…" for the engines' turns. A session
// numbers its new rows above them, so an id is never used twice in a
// conversation's life, across starts and its archive.
struct RowIDFloor {
    qint64 counter = 0;
    int codexTurn = 0;
    int geminiTurn = 0;

    static RowIDFloor of(const std::vector<HarnessItem>& rows);
    void raise(const QString& id);
    void raise(const RowIDFloor& other);

    Json toJson() const;
    static RowIDFloor fromJson(const JsonDecoder& decoder);

    friend bool operator==(const RowIDFloor&, const RowIDFloor&) = default;
};

} // namespace mirovanti
