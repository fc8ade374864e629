/*
 * Turns the results of a project's account change into one note for the person. The text counts
 * the entries by result kind, joins one phrase for each kind that occurred into a sentence, and
 * then adds a line for each failed conversation. Those lines come from the same filter that
 * callers can use on its own. Both methods only read the report, so their order does not matter.
 */
#include "app/Harness/Parts/ProjectProfileSwitchReport.h"

#include <QStringList>
#include <algorithm>

namespace mirovanti {

std::vector<ProjectProfileSwitchReport::Entry> ProjectProfileSwitchReport::failures() const
{
    std::vector<Entry> out;
    // Copies in entry order, so the bullets of the note follow the order in which the entries were
    // added.
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(out),
        [](const Entry& entry) { return entry.result.kind == Result::Kind::failed; });
    return out;
}

QString ProjectProfileSwitchReport::text() const
{
    const auto count = [&](Result::Kind kind) {
        return std::count_if(
            entries.begin(), entries.end(), [&](const Entry& entry) { return entry.result.kind == kind; });
    };
    // Unchanged entries are not counted, so a report that holds nothing else reads like an empty
    // one.
    const qsizetype moved = count(Result::Kind::native);
    const qsizetype continued = count(Result::Kind::summary);
    const qsizetype deferred = count(Result::Kind::queued);
    const qsizetype failed = count(Result::Kind::failed);
    QStringList phrases;
    if (moved > 0)
        phrases << QStringLiteral("%1 conversation%2 moved with %3 history")
                       .arg(QString::number(moved), moved == 1 ? QString() : QStringLiteral("s"),
                           moved == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    if (continued > 0)
        phrases << QStringLiteral("%1 continued with a summary").arg(continued);
    if (deferred > 0)
        phrases << QStringLiteral("%1 %2 when %3 running turn ends")
                       .arg(QString::number(deferred),
                           deferred == 1 ? QStringLiteral("switches") : QStringLiteral("switch"),
                           deferred == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    if (failed > 0)
        phrases << QStringLiteral("%1 failed").arg(failed);
    // Both values go in through one call, so a "%2" inside an account name is not taken for a
    // placeholder. With two native moves and one failure on Work this gives "Switched the project
    // to Work: 2 conversations moved with their history, 1 failed."
    QString out = phrases.isEmpty()
        ? QStringLiteral("Switched the project to %1. New conversations use %1.").arg(profileName)
        : QStringLiteral("Switched the project to %1: %2.").arg(profileName, phrases.join(QStringLiteral(", ")));
    for (const Entry& entry : failures())
        out += QStringLiteral("\n• ") + (entry.title.isEmpty() ? QStringLiteral("Conversation") : entry.title)
            + QStringLiteral(": ") + entry.result.failure;
    return out;
}

} // namespace mirovanti
