#pragma once

// Which Google account agy is signed in with, read from the log files it
// writes in a home folder (the default home or an account's home), and from
// the credential files its older versions kept. Only files are read.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti::AgyAuthLog {

// The marker of a sign-in line, followed by the e-mail address, and the
// line agy prints when it is signed out.
inline const QString signInMarker = QStringLiteral("OAuth: authenticated successfully as ");
inline const QString signedOutLine = QStringLiteral("You are not logged into Antigravity.");

// Only this much of the end of a log is read.
inline constexpr qint64 tailBytes = 65536;

struct LogFile {
    QString path;
    std::optional<QDateTime> modified;
    qint64 size = 0;
};

struct Account {
    std::optional<bool> loggedIn; // none: nothing decides
    std::optional<QString> email; // only when signed in

    bool operator==(const Account&) const = default;
};

// A log file's path to its size when it was recorded.
using Offsets = QMap<QString, quint64>;

// The "cli-*.log" files of the home's log folder, in listing order; none
// when the folder is missing or unreadable.
std::vector<LogFile> logFiles(const QString& home);
// The address of the sign-in still in force at the end of a log's text.
std::optional<QString> signedIn(const QString& logText);
// The newest log that decides, else the legacy account files.
Account currentAccount(const QString& home);
// The size of every log now, to compare later sign-ins with.
Offsets offsets(const QString& home);
// The address of a sign-in written to the logs after the offsets.
std::optional<QString> signedIn(const QString& home, const Offsets& after);

} // namespace mirovanti::AgyAuthLog
