#pragma once

#include <QUrl>
#include <optional>

namespace mirovanti {

// The app's folder ("drops" in the support folder) for files handed over
// from places the system empties on its own: such a file is copied in under
// a fresh, time-stamped name, and the copy is what the chat receives.
namespace DropInbox {

// The file lies in a temporary place.
bool needsStaging(const QUrl& url);
// A copy of the file in the inbox; none when it cannot be copied.
std::optional<QUrl> stage(const QUrl& url);

} // namespace DropInbox
} // namespace mirovanti
