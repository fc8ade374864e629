#pragma once

// The hosts file, "hosts.json": a pretty-printed array of host records with
// sorted keys. Read record by record: a record that does not decode, or whose
// id is not lower-case words joined by "-", is skipped and kept as it is; a
// file that is not a JSON array is set aside and logged, and one that cannot
// be opened is left as it is: neither is overwritten.

#include "app/Host/HostRecord.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecordFile.h"

#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

namespace HostRecordFile {

bool isValidID(const QString& id);
Json toJson(const HostRecord& record);
// The record, or why the value is not one.
std::variant<HostRecord, QString> fromJson(const Json& json);

// The hosts file as its registry holds it.
KeptRecordFile file(const QString& path);
// The hosts the file holds; none when it is missing, set aside or cannot be opened.
std::vector<HostRecord> load(KeptRecordFile& file);
// Writes the records, then the kept ones, atomically; the error's text when
// it fails or the file may not be written.
std::optional<QString> save(KeptRecordFile& file, const std::vector<HostRecord>& records);
std::optional<QString> save(const QString& path, const std::vector<HostRecord>& records);

} // namespace HostRecordFile

} // namespace mirovanti
