#pragma once

// A conversation as text that leaves the app: a Markdown transcript, a JSON
// document, and a hand-off that lets a fresh engine session pick the work up.
// Every export walks the whole transcript, archived rows included.

#include <QString>
#include <optional>

namespace mirovanti {

class HarnessSession;
struct Project;

namespace HarnessExport {

struct Handoff {
    QString full;                // the whole conversation as Markdown
    QString draft;               // the message that opens the next session
    std::optional<QString> file; // where `full` was saved; none when saving failed
};

QString markdown(const HarnessSession& session, const Project& project);
// Pretty-printed with sorted keys; empty when it cannot be produced.
QString json(const HarnessSession& session, const Project& project);
// Saves the Markdown as "<support>/sessions/<yyyy-MM-dd-HHmmss>-<title slug>.md".
Handoff handoff(const HarnessSession& session, const Project& project);

} // namespace HarnessExport

} // namespace mirovanti
