#pragma once

#include "core/Harness/RowIDFloor.h"
#include "core/Harness/TranscriptCompaction.h"
#include "core/Sessions/EngineSessionHome.h"

#include <optional>

namespace mirovanti {

// One chat session of a project as its session archive keeps it: a
// conversation of the app, a thread of one, or a session found in an
// engine's own folders. Its JSON form is an element of `index.json`.
struct SessionRecord {
    enum class Origin { pane, thread, terminal, app };

    QString id;
    HarnessProvider engine = HarnessProvider::claude;
    std::optional<QString> cliID;
    std::optional<QString> title;
    std::optional<QString> preview;
    std::optional<QString> model;
    std::optional<QString> account;
    Origin origin = Origin::pane;
    std::optional<QString> parentID;
    std::optional<QString> kind;
    QDateTime created;
    QDateTime lastActivity;
    qint64 turns = 0;
    bool isClosed = false;
    std::optional<QString> transcriptPath;
    bool hasCopy = false;
    std::optional<SessionProvenance> provenance;
    std::optional<QUuid> hostdSessionID;
    std::optional<bool> needsProfileChoice;
    std::optional<QStringList> profileChoices;
    std::optional<bool> titleRenamed;
    std::optional<TranscriptCompaction> compaction;
    std::optional<qint64> archivedRows;
    // The numbers the archived rows' ids used; none for an archive kept before they were noted.
    std::optional<RowIDFloor> archivedIDs;
    std::optional<bool> meeting;

    // The engine's raw value, ":" and the CLI session id (the record's id
    // when it has none): what a deleted session is remembered by.
    QString identity() const;
    // An engine session or a user turn: a conversation that was opened and
    // never used leaves a record with neither, which is no past session.
    bool hasRun() const;

    // Absent optionals are left out; the eight required members are always
    // written.
    Json toJson() const;
    // A missing required member, a wrong type or an unknown engine or origin
    // fails; unknown members are ignored.
    static SessionRecord fromJson(const JsonDecoder& decoder);

    friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

template <>
struct EnumNames<SessionRecord::Origin> {
    static constexpr std::pair<SessionRecord::Origin, const char*> table[] = {
        {SessionRecord::Origin::pane, "pane"},
        {SessionRecord::Origin::thread, "thread"},
        {SessionRecord::Origin::terminal, "terminal"},
        {SessionRecord::Origin::app, "app"},
    };
};

} // namespace mirovanti
