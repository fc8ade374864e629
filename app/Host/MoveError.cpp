/*
 * Builds the errors a move can end with. Each factory fixes the kind, the bare detail and the full
 * sentence together, and since the constructor is private, callers cannot combine them
 * differently.
 */
#include "app/Host/MoveError.h"

namespace mirovanti {

// The sentence goes to the base class, while the detail is kept bare so that code can compare or
// reuse it without taking the message apart.
MoveError::MoveError(Kind kind, const QString& detail, const QString& message)
    : Error(message)
    , m_kind(kind)
    , m_detail(detail)
{
}

MoveError MoveError::invalidDestination(const QString& typed)
{
    return {Kind::invalidDestination, typed, typed + QStringLiteral(" is not a usable folder path on the server")};
}

MoveError MoveError::destinationNotEmpty(const QString& path)
{
    return {Kind::destinationNotEmpty, path, path + QStringLiteral(" already exists and is not empty")};
}

// A detail of "disk full" reads "Copying failed: disk full", while detail() still returns just
// "disk full".
MoveError MoveError::transferFailed(const QString& detail)
{
    return {Kind::transferFailed, detail, QStringLiteral("Copying failed: ") + detail};
}

MoveError MoveError::finishFailed(const QString& detail)
{
    return {Kind::finishFailed, detail, QStringLiteral("Could not put the copy in place: ") + detail};
}

MoveError MoveError::registerFailed(const QString& detail)
{
    return {Kind::registerFailed, detail, QStringLiteral("The server did not accept the project: ") + detail};
}

// With no detail, two errors of this kind compare equal.
MoveError MoveError::busy()
{
    return {Kind::busy, {}, QStringLiteral("A move is already running")};
}

MoveError MoveError::notLocal()
{
    return {Kind::notLocal, {}, QStringLiteral("This project is not on this computer")};
}

MoveError MoveError::notConnected()
{
    return {Kind::notConnected, {}, QStringLiteral("The server is not connected")};
}

MoveError MoveError::agentsRunning()
{
    return {Kind::agentsRunning, {}, QStringLiteral("Stop the running agents first")};
}

MoveError MoveError::cancelled()
{
    return {Kind::cancelled, {}, QStringLiteral("Move cancelled")};
}

} // namespace mirovanti
