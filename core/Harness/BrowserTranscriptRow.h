#pragma once

#include "core/Harness/HarnessItem.h"

namespace mirovanti {

// The stored form of a transcript row wherever a transcript is kept as JSON
// outside the conversation: agent state files, transcript copies, archive
// files. `input` holds the UTF-8 JSON text of the tool input, which the
// JSON form carries as Base64.
struct BrowserTranscriptRow {
    QString id;
    HarnessItem::Kind kind = HarnessItem::Kind::note;
    QString text;
    bool foldsBeforeTool = false;
    std::vector<HarnessMessageAttachment> attachments;
    QString name;
    std::optional<QByteArray> input;
    QString summary;
    HarnessItem::Status status = HarnessItem::Status::pending;
    QString result;
    bool isError = false;
    std::optional<QString> parentID;

    // Every field copied; the input serialised as compact JSON, an empty
    // object included, and left out when it cannot be serialised.
    static BrowserTranscriptRow from(const HarnessItem& item);
    // Every field copied; an input that is not a JSON object becomes empty.
    HarnessItem item() const;

    Json toJson() const;
    // A row is read whole or not at all.
    static BrowserTranscriptRow fromJson(const JsonDecoder& decoder);

    friend bool operator==(const BrowserTranscriptRow&, const BrowserTranscriptRow&) = default;
};

} // namespace mirovanti
