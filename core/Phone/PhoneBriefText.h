#pragma once

// The brief of a project the phone's voice agent is given: what the project
// is, the decisions and facts that stand, what each conversation does now,
// the last 48 hours of commits by the thread that made them, and a fixed
// glossary, in at most 24,000 user-perceived characters. Never fails: a
// missing source gives an empty or placeholder section.

#include "core/Phone/PhoneStatus.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti::PhoneBrief {

inline constexpr qsizetype limit = 24000;
inline const QString noMemory = QStringLiteral("No project memory is available.");
inline const QString serverOverview
    = QStringLiteral("The project is on a server: this brief holds only its conversations, not its memory or commits.");

// The brief from the memory and git history of the project's folder on this
// machine, and its conversations. A project on a server (no folder here) has
// the overview that says so and no decisions or history. Blocking: any thread.
QString compose(
    const std::optional<QString>& localPath, const std::vector<PhoneStatus::Entry>& entries, const QDateTime& now);

// ---- Text rules ----------------------------------------------------------------

// The summary, goals, non-goals and architecture sections of "project.md".
QString projectOverview(const QString& body);
// The first sentence of the text without its heading lines, at most 400 characters.
QString sentence(const QString& text);
// "Title [engine, state]: work", and the question when one waits.
QString workLine(const PhoneStatus::Entry& entry);
// Commit subjects ("subject US trailers RS" records) grouped by thread.
QString groupedHistory(const QString& log);
// The five sections, cut to the limit: history first, then decisions, the
// overview and current work; headings and the glossary stay whole.
QString assemble(const QString& overview, const QString& decisions, const QString& activity, const QString& history);

} // namespace mirovanti::PhoneBrief
