#pragma once

// The hosts file, "hosts.json": a pretty-printed array of host records with
// sorted keys. Read record by record: a record that does not decode, or whose
// id is not lower-case words joined by "-", is skipped and kept as it is; a
// file that is not a JSON array is set aside and logged, and one that cannot
// be opened is left as it is: neither is overwritten.

#include "app/Host/HostRecord.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecords.h"

#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

namespace HostRecordFile {

bool isValidID(const QString& id);
Json toJson(const HostRecord& record);
// The record, or why the value is not one.
std::variant<HostRecord, QString> fromJson(const Json& json);

struct Loaded {
    // None when the file is missing, set aside or cannot be opened.
    std::vector<HostRecord> hosts;
    KeptRecords kept;
    // Where an unreadable file was kept.
    QString setAside;
    bool unopenable = false;
};
Loaded load(const QString& path);
// Writes the records, then the kept ones, atomically; the error's text when it fails.
std::optional<QString> save(const QString& path, const std::vector<HostRecord>& records, const KeptRecords& kept = {});

} // namespace HostRecordFile

} // namespace mirovanti
