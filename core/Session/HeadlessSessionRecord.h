#pragma once

// The stored forms of a headless session folder: the session record of
// record.json, the rows of items.json and the pending questions kept in the
// record. Absent optionals are left out; kinds and statuses are case objects.

#include "core/Harness/EngineWorkerReport.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/TranscriptCompaction.h"
#include "core/Harness/UserQuestionRequest.h"
#include "core/Session/HeadlessSession.h"

namespace mirovanti {

// One live row. The input is always written, as the Base64 of its JSON text.
struct HeadlessStoredItem {
    // Throws when the input cannot be written as JSON.
    static Json toJson(const HarnessItem& item);
    // Throws when a key is missing or the input is not JSON text of an
    // object or array (an array reads as an empty input).
    static HarnessItem item(const JsonDecoder& decoder);
};

// One pending question that the person answers with a new turn.
struct HeadlessStoredQuestion {
    QString id;
    // JSON text of the questions and of the request's input.
    QByteArray questions;
    QByteArray input;
    UserQuestionRequest::Source source = UserQuestionRequest::Source::protocol;
    bool answersAsTurn = true;

    // Throws when the request cannot be written as JSON.
    explicit HeadlessStoredQuestion(const UserQuestionRequest& request);
    HeadlessStoredQuestion() = default;
    // Throws when either JSON text does not read back.
    UserQuestionRequest request() const;

    Json toJson() const;
    // All five keys required; a source other than "protocol" is inferred.
    static HeadlessStoredQuestion fromJson(const JsonDecoder& decoder);
};

struct HeadlessRecord {
    QUuid id;
    QUuid projectID;
    std::optional<QUuid> designID;
    std::optional<QUuid> parent;
    std::optional<QString> kind;
    std::optional<QString> profile;
    std::optional<QString> profileHome;
    // Raw text: a record of an engine this build does not know still reads.
    QString provider;
    std::optional<QString> model;
    std::optional<QString> effort;
    std::optional<QString> permission;
    QString title;
    std::optional<QString> name;
    bool titleAttempted = false;
    std::optional<QString> automaticTitle;
    QDateTime createdAt;
    std::optional<QString> claudeSessionID;
    std::optional<QString> codexThreadID;
    std::optional<QString> geminiThreadID;
    std::vector<QUuid> clientTurnIDs;
    std::optional<EngineWorkerReport> report;
    bool closed = false;
    qint64 counter = 0;
    int codexTurn = 0;
    int geminiTurn = 0;
    std::optional<QString> pendingHandoffSummary;
    std::optional<HeadlessSession::HandoffRetry> handoffRetry;
    std::vector<HeadlessStoredQuestion> questions;
    // Left out when 0.
    qint64 archivedRows = 0;
    std::optional<QString> archivedLastID;
    std::optional<TranscriptCompaction> compaction;

    Json toJson() const;
    static HeadlessRecord fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
