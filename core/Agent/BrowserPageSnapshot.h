#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The one script that agents' page commands run in a page, and the calls
// built on it: each call is one expression of fixed text and quoted
// arguments whose value is the text handed back. The script keeps its state
// in `window.__mirovanti` for the life of the document.
namespace BrowserPageSnapshot {

// The page script alone; its value is "installed".
const QString& installScript();
// The script, then a snapshot of at most `limit` lines.
QString snapshotCall(int limit);
QString pointCall(const QString& action, const QString& ref, const QString& value);
QString waitingCall(const QString& ref, const QString& label);
const QString& clearWaitingCall();
QString highlightCall(const QString& ref, const QString& label, const QString& text);
const QString& clearHighlightCall();
const QString& hideCursorCall();
QString describeCall(const QString& ref);
QString actCall(const QString& action, const QString& ref, const QString& value, std::optional<qint64> version);

// A JSON string literal of the text: quotes, backslashes, line breaks and
// every other character outside ASCII escaped.
QString literal(const QString& text);

} // namespace BrowserPageSnapshot
} // namespace mirovanti
