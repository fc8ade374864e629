#pragma once

// Query strings of the host daemon's routes. Only the unreserved characters of
// RFC 3986 stay unescaped; reading keeps a text with a bad escape whole.

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace mirovanti::HostdQuery {

using Items = std::vector<std::pair<QString, QString>>;

// "k=v&k2=v2" in the order given, without "?"; empty for no items.
QString encode(const Items& items);
// Each key's last value; "+" stays "+".
QHash<QString, QString> decode(const QString& query);
// One text percent-encoded with the same set (a route's path segment).
QString escape(const QString& text);

} // namespace mirovanti::HostdQuery
