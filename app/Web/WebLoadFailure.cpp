/*
 * Sorts the engine's numeric load error into a kind, and lets that kind alone decide both the
 * sentence to show and whether plain HTTP may be tried. fromEngine runs the code through
 * failureKind once and keeps the result, so allowsHttpFallback works from the stored kind and
 * never sees the code. Moving a code to another case therefore can change its message and its
 * retry together.
 */
#include "app/Web/WebLoadFailure.h"

namespace mirovanti {

namespace {

// The engine's network error codes (Chromium's net::Error values) by case.
WebLoadFailure::Kind failureKind(int code)
{
    using Kind = WebLoadFailure::Kind;
    // Positive codes are taken as HTTP statuses before the table is consulted, so 404 gives
    // httpStatus. Zero is not positive and matches no case, so it ends as other.
    if (code > 0)
        return Kind::httpStatus;
    switch (code) {
    case -3: // ERR_ABORTED
        return Kind::cancelled;
    case -105: // ERR_NAME_NOT_RESOLVED
    case -137: // ERR_NAME_RESOLUTION_FAILED
        return Kind::hostNotFound;
    case -100: // ERR_CONNECTION_CLOSED
    case -101: // ERR_CONNECTION_RESET
    case -102: // ERR_CONNECTION_REFUSED
    case -104: // ERR_CONNECTION_FAILED
    case -109: // ERR_ADDRESS_UNREACHABLE
    case -118: // ERR_CONNECTION_TIMED_OUT
        return Kind::connectionFailed;
    case -107: // ERR_SSL_PROTOCOL_ERROR
    case -113: // ERR_SSL_VERSION_OR_CIPHER_MISMATCH
    case -141: // ERR_SSL_OBSOLETE_CIPHER
        return Kind::tlsHandshakeFailed;
    case -202: // ERR_CERT_AUTHORITY_INVALID
        return Kind::certificateUntrusted;
    case -200: // ERR_CERT_COMMON_NAME_INVALID
    case -201: // ERR_CERT_DATE_INVALID
    case -207: // ERR_CERT_INVALID
        return Kind::certificateInvalid;
    // A code without a case keeps the engine's own text and gets no http retry.
    default:
        return Kind::other;
    }
}

} // namespace

WebLoadFailure WebLoadFailure::fromEngine(int errorCode, const QString& engineText)
{
    const Kind kind = failureKind(errorCode);
    switch (kind) {
    case Kind::hostNotFound: return {kind, QStringLiteral("A server with the specified hostname could not be found.")};
    case Kind::connectionFailed: return {kind, QStringLiteral("Could not connect to the server.")};
    case Kind::tlsHandshakeFailed:
        return {kind, QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.")};
    case Kind::certificateUntrusted:
        return {kind, QStringLiteral("The certificate for this server is not trusted.")};
    case Kind::certificateInvalid:
        return {kind, QStringLiteral("The certificate for this server is invalid or has expired.")};
    // These kinds have no sentence here and leave the switch for the engine's text.
    case Kind::cancelled:
    case Kind::httpStatus:
    case Kind::other: break;
    }
    return {kind, engineText};
}

bool WebLoadFailure::allowsHttpFallback() const
{
    // With no default label, a compiler can warn when a new kind is left out of this choice.
    switch (kind) {
    case Kind::hostNotFound:
    case Kind::connectionFailed:
    case Kind::tlsHandshakeFailed:
    case Kind::certificateUntrusted:
    case Kind::certificateInvalid: return true;
    case Kind::cancelled:
    case Kind::httpStatus:
    case Kind::other: return false;
    }
    return false;
}

} // namespace mirovanti
