#pragma once

// The fixed parts of the `storage` command's script, in the order they are
// joined: the head ends with "SUMMARY = ", the refusals with "ALLOWED = ".

namespace mirovanti::StorageTools {

extern const char* const scriptHead;
extern const char* const scriptRefusals;
extern const char* const scriptBody;

} // namespace mirovanti::StorageTools
