#pragma once

#include "core/Foundation/Error.h"
#include "core/Host/HostdErrorBody.h"

#include <QString>
#include <chrono>

namespace mirovanti {

// The error of every host operation; what() is the sentence shown to the user.
class HostError : public Error {
public:
    enum class Kind {
        NotFound,
        AlreadyExists,
        NotADirectory,
        PermissionDenied,
        FileTooLarge,
        ModifiedSince,
        GitSubcommandNotAllowed,
        Unsupported,
        Remote,
        Transport,
        NotConnected,
        Unauthorized,
        TimedOut,
        Cancelled,
        // A project's file that is no regular file: a FIFO, a device, a folder, or a link there.
        NotRegularFile,
        // A run stopped at its time limit, and one that printed more than it may hold.
        RanPastTimeLimit,
        OutputTooLarge,
    };

    static HostError notFound(const QString& path);
    static HostError alreadyExists(const QString& path);
    static HostError notADirectory(const QString& path);
    static HostError permissionDenied(const QString& path);
    static HostError fileTooLarge(const QString& path, qint64 size, qint64 limit);
    // A read that stopped at its cap: "<path> is larger than N MB."
    static HostError largerThan(const QString& path, qint64 limit);
    static HostError notRegularFile(const QString& path);
    // A link met on the way to or at a path inside a project, which is never followed.
    static HostError linkInProject(const QString& path);
    // A link met where a file is written outside a project.
    static HostError linkNotFollowed(const QString& path);
    static HostError modifiedSince(const QString& path);
    static HostError gitSubcommandNotAllowed(const QString& subcommand);
    static HostError unsupported(const QString& message);
    static HostError remote(const QString& code, const QString& message);
    static HostError transport(const QString& message);
    static HostError notConnected();
    static HostError unauthorized();
    static HostError timedOut();
    // A run stopped at its time limit: "git status did not finish within 60 seconds and was stopped."
    static HostError ranPastTimeLimit(const QString& command, std::chrono::milliseconds limit);
    // A run stopped at its output cap: "git diff printed more than 64 MB and was stopped."
    static HostError printedPastLimit(const QString& command, qint64 limit);
    static HostError cancelled();

    Kind kind() const { return m_kind; }
    // The path of the path cases; empty for the others.
    const QString& path() const { return m_path; }
    // The subcommand, or the message of unsupported, transport and remote.
    const QString& detail() const { return m_detail; }
    // The server's error code of remote.
    const QString& code() const { return m_code; }
    qint64 size() const { return m_size; }
    qint64 limit() const { return m_limit; }

    // How the daemon reports the error: its code, HTTP status and error detail.
    QString wireCode() const;
    int httpStatus() const;
    HostdErrorDetail wireDetail() const;
    // The error a received detail stands for; an unknown code is remote.
    static HostError fromWire(const HostdErrorDetail& detail);

    bool operator==(const HostError& other) const;

private:
    HostError(Kind kind, const QString& sentence)
        : Error(sentence)
        , m_kind(kind)
    {
    }
    static HostError withPath(Kind kind, const QString& sentence, const QString& path);
    static HostError withDetail(Kind kind, const QString& sentence, const QString& detail);

    Kind m_kind;
    QString m_path;
    QString m_detail;
    QString m_code;
    qint64 m_size = 0;
    qint64 m_limit = 0;
};

} // namespace mirovanti
