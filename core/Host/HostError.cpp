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
    HostError error = withPath(Kind::FileTooLarge,
        QStringLiteral("%1 is too large (%2 bytes, limit %3).")
            .arg(path, QString::number(size), QString::number(limit)),
        path);
    error.m_size = size;
    error.m_limit = limit;
    return error;
}

HostError HostError::modifiedSince(const QString& path)
{
    return withPath(Kind::ModifiedSince, path + QStringLiteral(" changed on the host since it was read."), path);
}

HostError HostError::gitSubcommandNotAllowed(const QString& subcommand)
{
    return withDetail(
        Kind::GitSubcommandNotAllowed, QStringLiteral("The host does not allow git %1.").arg(subcommand), subcommand);
}

HostError HostError::unsupported(const QString& message)
{
    return withDetail(Kind::Unsupported, message, message);
}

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

HostError HostError::cancelled()
{
    return HostError(Kind::Cancelled, QStringLiteral("Cancelled."));
}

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

bool HostError::operator==(const HostError& other) const
{
    return m_kind == other.m_kind && m_path == other.m_path && m_detail == other.m_detail && m_code == other.m_code
        && m_size == other.m_size && m_limit == other.m_limit;
}

} // namespace mirovanti
