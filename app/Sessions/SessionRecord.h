/*
 * Defines the plain value that describes one chat session, and the words that stand for its
 * origin. The optional fields tell a value that was not given from one that is empty, zero or
 * false.
 */
#pragma once

#include "Foundation/EnumNames.h"
#include "Harness/HarnessProvider.h"
#include "Sessions/EngineSessionHome.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

// One past or present chat session of a project, as its archive lists it.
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
    // The archive sorts by this, latest first.
    QDateTime lastActivity;
    int turns = 0;
    bool isClosed = false;
    std::optional<QString> transcriptPath;
    // Once true, it stays true through later updates in the archive, even when the new record says
    // false.
    bool hasCopy = false;
    std::optional<SessionProvenance> provenance;
    std::optional<QUuid> hostdSessionID;
    std::optional<bool> needsProfileChoice;
    std::optional<QStringList> profileChoices;
    std::optional<bool> titleRenamed;
    std::optional<int> archivedRows;
    std::optional<bool> meeting;

    // Compares every field, and takes in new ones without a change here.
    friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

// Each origin has one row; a new enumerator needs its own to have a name.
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
