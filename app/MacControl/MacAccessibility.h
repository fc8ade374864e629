#pragma once

// How the desktop agent reads other applications' interfaces and acts on
// them, over the accessibility bus. A snapshot writes an application's
// windows as indented lines and gives every element that can be acted on a
// reference ("a1", "a2", ...); a menu tree does the same for its menu bar;
// the other operations act on an element by its reference. The references
// are one map for the whole program: each snapshot replaces it.
//
// Every operation runs off the GUI thread, one at a time, and answers with
// the sentence the agent receives, or fails with MacError. A call that an
// application leaves unanswered for a second ends its walk with what was
// read so far.

#include <QFuture>
#include <QString>
#include <optional>

namespace mirovanti::MacAccessibility {

// The application by name (case-insensitive), or the frontmost one; at most
// `limit` references.
QFuture<QString> snapshot(const std::optional<QString>& app, int limit);
// Menus down to `depth` levels below the menu bar's titles. The references
// follow those of a snapshot of the same application, which stay valid.
QFuture<QString> menuTree(const std::optional<QString>& app, int depth);
// Everything the element tells about itself, a line each, then its actions.
QFuture<QString> inspect(const QString& reference);
// Its press action, else a click at its centre.
QFuture<QString> press(const QString& reference);
// Its text set through the bus, else focused and typed.
QFuture<QString> setValue(const QString& reference, const QString& value);
QFuture<QString> focus(const QString& reference);

} // namespace mirovanti::MacAccessibility
