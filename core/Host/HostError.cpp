/*
 * Builds the errors of host operations and carries them over the wire between daemon and client.
 * Named factories compose the user's sentence and fill the fields that belong to the kind, mostly
 * through withPath and withDetail. For sending, wireCode, httpStatus and wireDetail derive a code,
 * a status and a detail from the kind, with a table supplying the first two for kinds other than
 * Remote. fromWire goes the other way, matching the code and calling the factories again, so a new
 * kind needs its row, its wireDetail case and its fromWire branch together.
 */
#include "core/Host/HostError.h"

namespace mirovanti {

HostError HostError::notFound(const QString& path)
{
    return withPath(Kind::NotFound, QStringLiteral("Not found on the host: ") + path, path);
}

HostError HostError::alreadyExists(const QString& path)
{
    return withPath(Kind::AlreadyExists, QStringLiteral("Already exists on the host: ") + path, path);
}

HostError HostError::notADirectory(const QString& path)
{
    return withPath(Kind::NotADirectory, QStringLiteral("Not a folder: ") + path, path);
}

HostError HostError::permissionDenied(const QString& path)
{
    return withPath(Kind::PermissionDenied, QStringLiteral("Permission denied: ") + path, path);
}

HostError HostError::fileTooLarge(const QString& path, qint64 size, qint64 limit)
{
    // The three-argument form of arg() fills all the places in one pass, so a path that itself
    // contains "%2" is left as it is.
    HostError error = withPath(Kind::FileTooLarge,
        QStringLiteral("%1 is too large (%2 bytes, limit %3).")
            .arg(path, QString::number(size), QString::number(limit)),
        path);
    error.m_size = size;
    error.m_limit = limit;
    return error;
}

// For a read that stopped at its cap, so the real size is unknown. m_size is set to limit + 1, the
// smallest size that is over. A megabyte is 1,000,000 bytes here: a limit of 10000000 reads "10
// MB".
HostError HostError::largerThan(const QString& path, qint64 limit)
{
    HostError error = withPath(Kind::FileTooLarge,
        QStringLiteral("%1 is larger than %2 MB.").arg(path, QString::number(double(limit) / 1e6, 'g', 4)), path);
    error.m_size = limit + 1;
    error.m_limit = limit;
    return error;
}

HostError HostError::notRegularFile(const QString& path)
{
    return withPath(Kind::NotRegularFile, path + QStringLiteral(" is not a regular file."), path);
}

HostError HostError::linkNotFollowed(const QString& path)
{
    return withPath(Kind::NotRegularFile, path + QStringLiteral(" is a link; links are not followed."), path);
}

// Shares its kind with notRegularFile and linkNotFollowed, so the three have one wire code and
// only the sentence tells them apart.
HostError HostError::linkInProject(const QString& path)
{
    return withPath(Kind::NotRegularFile,
        path + QStringLiteral(" is a symbolic link or lies behind one; links inside a project are not followed."), path);
}

HostError HostError::modifiedSince(const QString& path)
{
    return withPath(Kind::ModifiedSince, path + QStringLiteral(" changed on the host since it was read."), path);
}

// The detail holds the bare subcommand, because wireDetail puts its own prefix before it and
// fromWire takes that prefix off again.
HostError HostError::gitSubcommandNotAllowed(const QString& subcommand)
{
    return withDetail(
        Kind::GitSubcommandNotAllowed, QStringLiteral("The host does not allow git %1.").arg(subcommand), subcommand);
}

HostError HostError::unsupported(const QString& message)
{
    return withDetail(Kind::Unsupported, message, message);
}

// Without a message the code serves as the sentence, so the user doesn't see an empty one. The
// detail still keeps the message as received, empty or not.
HostError HostError::remote(const QString& code, const QString& message)
{
    HostError error = withDetail(Kind::Remote, message.isEmpty() ? code : message, message);
    error.m_code = code;
    return error;
}

HostError HostError::transport(const QString& message)
{
    return withDetail(Kind::Transport, message, message);
}

HostError HostError::notConnected()
{
    return HostError(Kind::NotConnected,
        QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again."));
}

HostError HostError::unauthorized()
{
    return HostError(
        Kind::Unauthorized, QStringLiteral("The server refused this computer's token. Reconnect it in Settings → Hosts."));
}

HostError HostError::timedOut()
{
    return HostError(Kind::TimedOut, QStringLiteral("The host did not answer in time."));
}

HostError HostError::ranPastTimeLimit(const QString& command, std::chrono::milliseconds limit)
{
    // Going through double keeps fractions: 1500 ms reads "1.5 seconds", and exactly 1000 ms reads
    // "1 second".
    const double seconds = double(limit.count()) / 1000.0;
    return withDetail(Kind::RanPastTimeLimit,
        QStringLiteral("%1 did not finish within %2 %3 and was stopped.")
            .arg(command, QString::number(seconds, 'g', 4), seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds")),
        command);
}

// A megabyte is 1024 * 1024 bytes here, unlike in largerThan: 67108864 reads "64 MB".
HostError HostError::printedPastLimit(const QString& command, qint64 limit)
{
    HostError error = withDetail(Kind::OutputTooLarge,
        QStringLiteral("%1 printed more than %2 MB and was stopped.")
            .arg(command, QString::number(double(limit) / (1024 * 1024), 'g', 4)),
        command);
    error.m_limit = limit;
    return error;
}

HostError HostError::cancelled()
{
    return HostError(Kind::Cancelled, QStringLiteral("Cancelled."));
}

// The sentence goes in through the constructor, so it has to be complete before the other fields
// are set.
HostError HostError::withPath(Kind kind, const QString& sentence, const QString& path)
{
    HostError error(kind, sentence);
    error.m_path = path;
    return error;
}

HostError HostError::withDetail(Kind kind, const QString& sentence, const QString& detail)
{
    HostError error(kind, sentence);
    error.m_detail = detail;
    return error;
}

namespace {

struct HostErrorRow {
    HostError::Kind kind;
    const char* code;
    int status;
};

// The order matters in one place: hostErrorRow falls back to index 8, the Remote row. Add new rows
// after it, or change that index too.
const HostErrorRow hostErrorRows[] = {
    {HostError::Kind::NotFound, "not_found", 404},
    {HostError::Kind::AlreadyExists, "already_exists", 409},
    {HostError::Kind::NotADirectory, "not_a_directory", 400},
    {HostError::Kind::PermissionDenied, "permission_denied", 403},
    {HostError::Kind::FileTooLarge, "file_too_large", 413},
    {HostError::Kind::ModifiedSince, "modified_since", 412},
    {HostError::Kind::GitSubcommandNotAllowed, "git_subcommand_not_allowed", 403},
    {HostError::Kind::Unsupported, "unsupported", 501},
    {HostError::Kind::Remote, "", 500},
    {HostError::Kind::Transport, "transport", 502},
    {HostError::Kind::NotConnected, "not_connected", 502},
    {HostError::Kind::Unauthorized, "unauthorized", 401},
    {HostError::Kind::TimedOut, "timed_out", 504},
    {HostError::Kind::Cancelled, "cancelled", 499},
    {HostError::Kind::NotRegularFile, "not_regular_file", 422},
    {HostError::Kind::RanPastTimeLimit, "ran_past_time_limit", 504},
    {HostError::Kind::OutputTooLarge, "output_too_large", 413},
};

const HostErrorRow& hostErrorRow(HostError::Kind kind)
{
    for (const HostErrorRow& row : hostErrorRows)
        if (row.kind == kind)
            return row;
    // Reached only for a kind without a row, which is then reported with an empty code and status
    // 500.
    return hostErrorRows[8];
}

// Shared by wireDetail, which writes it, and fromWire, which strips it. Both ends must use the
// same text for the subcommand to be recovered.
const QString gitRefusalPrefix = QStringLiteral("git subcommand not allowed: ");

} // namespace

// A remote error passes on the code it was received with, so it keeps its identity when it is
// reported further.
QString HostError::wireCode() const
{
    return m_kind == Kind::Remote ? m_code : QString::fromLatin1(hostErrorRow(m_kind).code);
}

// Remote errors share one kind, so their status is chosen by code: a few known codes get 400 or
// 409, and the rest get 500.
int HostError::httpStatus() const
{
    if (m_kind != Kind::Remote)
        return hostErrorRow(m_kind).status;
    if (m_code == QLatin1String("bad_request"))
        return 400;
    if (m_code == QLatin1String("profile_missing") || m_code == QLatin1String("session_busy")
        || m_code == QLatin1String("session_resume_missing"))
        return 409;
    return 500;
}

// Most messages here are general ones without the path, which travels in its own field; the
// receiver composes the user's sentence again from code and path.
HostdErrorDetail HostError::wireDetail() const
{
    HostdErrorDetail detail {wireCode(), {}, {}, {}, {}};
    switch (m_kind) {
    case Kind::NotFound:
        detail.message = QStringLiteral("No such file or directory.");
        break;
    case Kind::AlreadyExists:
        detail.message = QStringLiteral("The item already exists.");
        break;
    case Kind::NotADirectory:
        detail.message = QStringLiteral("Not a directory.");
        break;
    case Kind::PermissionDenied:
        detail.message = QStringLiteral("Permission denied.");
        break;
    case Kind::FileTooLarge:
        // For an error made by largerThan the size sent is limit + 1, not the file's real size.
        detail.message = QStringLiteral("The file is too large to read (%1 bytes, limit %2).")
                             .arg(QString::number(m_size), QString::number(m_limit));
        detail.size = m_size;
        detail.limit = m_limit;
        break;
    case Kind::ModifiedSince:
        detail.message = QStringLiteral("The file changed on disk since it was read.");
        break;
    case Kind::GitSubcommandNotAllowed:
        detail.message = gitRefusalPrefix + m_detail;
        break;
    case Kind::Unsupported:
    case Kind::Remote:
    case Kind::Transport:
        detail.message = m_detail;
        break;
    case Kind::NotConnected:
        detail.message = QStringLiteral("The host is not connected.");
        break;
    case Kind::Unauthorized:
        detail.message = QStringLiteral("The token was not accepted.");
        break;
    case Kind::TimedOut:
        detail.message = QStringLiteral("The operation timed out.");
        break;
    case Kind::Cancelled:
        detail.message = QStringLiteral("The operation was cancelled.");
        break;
    // These go out with their full message, since the code alone can't tell a link from a device
    // or name the command that was stopped. fromWire uses that text as the sentence unchanged.
    case Kind::NotRegularFile:
    case Kind::RanPastTimeLimit:
    case Kind::OutputTooLarge:
        detail.message = message();
        break;
    }
    // Only kinds whose factories set a path send one. For the others the field stays unset instead
    // of carrying an empty string.
    switch (m_kind) {
    case Kind::NotFound:
    case Kind::AlreadyExists:
    case Kind::NotADirectory:
    case Kind::PermissionDenied:
    case Kind::FileTooLarge:
    case Kind::ModifiedSince:
    case Kind::NotRegularFile:
        detail.path = m_path;
        break;
    default:
        break;
    }
    return detail;
}

// Codes are compared exactly, and fields the sender left out become an empty path or a zero size
// and limit.
HostError HostError::fromWire(const HostdErrorDetail& detail)
{
    const QString& code = detail.code;
    const QString path = detail.path.value_or(QString());
    if (code == QLatin1String("not_connected"))
        return notConnected();
    if (code == QLatin1String("unauthorized"))
        return unauthorized();
    if (code == QLatin1String("not_found"))
        return notFound(path);
    if (code == QLatin1String("already_exists"))
        return alreadyExists(path);
    if (code == QLatin1String("not_a_directory"))
        return notADirectory(path);
    if (code == QLatin1String("permission_denied"))
        return permissionDenied(path);
    if (code == QLatin1String("file_too_large"))
        return fileTooLarge(path, detail.size.value_or(0), detail.limit.value_or(0));
    if (code == QLatin1String("modified_since"))
        return modifiedSince(path);
    // "git subcommand not allowed: push" gives back "push". A message without the prefix is taken
    // whole as the subcommand.
    if (code == QLatin1String("git_subcommand_not_allowed"))
        return gitSubcommandNotAllowed(detail.message.startsWith(gitRefusalPrefix)
                                           ? detail.message.mid(gitRefusalPrefix.size())
                                           : detail.message);
    if (code == QLatin1String("timed_out"))
        return timedOut();
    if (code == QLatin1String("cancelled"))
        return cancelled();
    if (code == QLatin1String("unsupported"))
        return unsupported(detail.message);
    if (code == QLatin1String("transport"))
        return transport(detail.message);
    // Calls withPath directly, because the factories of this kind would put their own sentence in
    // place of the received one.
    if (code == QLatin1String("not_regular_file"))
        return withPath(Kind::NotRegularFile, detail.message, path);
    // The command travels only inside the sentence, so the detail of this kind and the next stays
    // empty on the receiving side.
    if (code == QLatin1String("ran_past_time_limit"))
        return withDetail(Kind::RanPastTimeLimit, detail.message, QString());
    if (code == QLatin1String("output_too_large"))
        return withDetail(Kind::OutputTooLarge, detail.message, QString());
    // Keeps the unknown code, so wireCode and httpStatus can still use it.
    return remote(code, detail.message);
}

// The sentence isn't compared: largerThan(p, 10) equals fileTooLarge(p, 11, 10), though the two
// read differently.
bool HostError::operator==(const HostError& other) const
{
    return m_kind == other.m_kind && m_path == other.m_path && m_detail == other.m_detail && m_code == other.m_code
        && m_size == other.m_size && m_limit == other.m_limit;
}

} // namespace mirovanti
