#pragma once

// Claude Code's answer to "/usage" in print mode: one JSON object whose
// "result" text holds a line per limit window ("Current session: 45% used ·
// resets Mar 10 at 3pm"), read into windows with absolute reset times.

#include "core/Engines/EngineUsage.h"

#include <QByteArray>
#include <QTimeZone>

namespace mirovanti::ClaudeUsageText {

// The report of what Claude printed on its standard output, read at `now`;
// reset times that name no zone of their own are read in `timeZone`.
// Never fails: unreadable output is a report too.
EngineUsageReport report(const QByteArray& json, const QDateTime& now, const QTimeZone& timeZone);
// The windows of the "result" text in the order of their lines; none (not
// an empty list) when no line is a window line.
std::optional<std::vector<EngineUsageWindow>> windows(const QString& result, const QDateTime& now,
                                                      const QTimeZone& timeZone);
// The moment a reset text ("Mar 14, 9:30am (Europe/Paris)") names: the
// nearest such date from a day before `now` on; none for any other wording.
std::optional<QDateTime> resetDate(const QString& text, const QDateTime& now, const QTimeZone& timeZone);

} // namespace mirovanti::ClaudeUsageText
