#pragma once

// The hosts file, "hosts.json": a pretty-printed array of host records with
// sorted keys. Read record by record: a record that does not decode, or whose
// id is not lower-case words joined by "-", is skipped and logged; a file that
// is not a JSON array is set aside and logged, never overwritten.

#include "app/Host/HostRecord.h"
#include "core/Foundation/Json.h"

#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

namespace HostRecordFile {

bool isValidID(const QString& id);
Json toJson(const HostRecord& record);
// The record, or why the value is not one.
std::variant<HostRecord, QString> fromJson(const Json& json);

// The records of the file; none when it is missing or set aside. `setAside`
// gets where an unreadable file was kept.
std::vector<HostRecord> load(const QString& path, QString* setAside = nullptr);
// Writes the records atomically; the error's text when it fails.
std::optional<QString> save(const QString& path, const std::vector<HostRecord>& records);

} // namespace HostRecordFile

} // namespace mirovanti
