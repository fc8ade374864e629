#pragma once

#include "app/Models/SearchEngine.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace mirovanti {

// What text typed into a browser's address bar opens. No widgets: the agent
// browser bridge resolves text without a tab.
namespace WebAddress {

// An address as typed (scheme with a host, or a file), else a host-like text
// over http (local names and IPv4 addresses) or https, else a search with
// the engine; none for blank text or a search that forms no address.
std::optional<QUrl> resolve(const QString& text, SearchEngine engine);
// The pane's simpler rule: an address as typed, else "http://" and the text;
// never a search.
std::optional<QUrl> normalized(const QString& text);
// The plain-HTTP address to try when the https address that `resolve` made of
// typed text cannot connect; none when the text named https itself, holds a
// space, or did not become https.
std::optional<QUrl> httpFallback(const QString& text, const QUrl& resolved);

} // namespace WebAddress
} // namespace mirovanti
