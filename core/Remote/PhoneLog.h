#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <source_location>

namespace mirovanti {

// The diagnostic log "phone.log" in the support folder: phone exchanges and
// the lifecycle of agent processes. Callers never wait for the disk.
namespace PhoneLog {

void write(const QString& text);

// "<label> ms=<elapsed, 3 decimals> bytes=<bytes> sent=<sent>"; `since` is a
// reading of monotonicNanoseconds() taken when the work began.
void timing(const QString& label, quint64 since, qint64 bytes, qint64 sent);
// The body of a timing line.
QString timingEntry(const QString& label, double milliseconds, qint64 bytes, qint64 sent);
quint64 monotonicNanoseconds();

// "agent/<event> <details> caller=<file:line function> stack=<frames>".
void lifecycle(const QString& event, const QString& details,
               std::source_location caller = std::source_location::current());

// The lifecycle body without stamp and line end, from at most eight frames.
QString lifecycleEntry(const QString& event, const QString& details, const QString& caller, const QStringList& stack);

// The exit of an agent process; `provider` is "detached" for one given up.
void processExited(qint64 pid, bool signaled, int status, const QUuid& sessionID, const QString& provider);

// The log file's path.
QString path();

// Blocks until every line submitted so far is written (for tests).
void flush();

} // namespace PhoneLog
} // namespace mirovanti
