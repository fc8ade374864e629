#pragma once

// A cleanup the storage agent proposes, one JSON file per proposal in the
// storage folder's "proposals" folder. It does nothing until the person
// confirms it.

#include "core/Foundation/Json.h"
#include "core/Storage/CleanupAction.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace mirovanti {

struct StorageProposal {
    QUuid id;
    QString title;
    QString rationale;
    CleanupAction action;
    int64_t estimatedBytes = 0;
    std::optional<QString> categoryID;
    QDateTime createdAt;
    QString source;
    bool operator==(const StorageProposal&) const = default;

    Json toJson() const;
    // "createdAt" is seconds since 2001 or an internet date-time with or
    // without fractions; anything else is "Unrecognised date <text>".
    static StorageProposal fromJson(const JsonDecoder& decoder);
};

namespace StorageFiles {

// The storage folder (0700: what it holds lists the home folder's files),
// made with its "proposals" folder; a failure is found by whoever writes.
QString folder();
QString ensure(const QString& storageFolder = folder());
QString proposalsFolder(const QString& storageFolder = folder());
QString summaryFile(const QString& storageFolder = folder());

} // namespace StorageFiles

} // namespace mirovanti
