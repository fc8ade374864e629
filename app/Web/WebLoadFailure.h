#pragma once

// What a failed load of a tab means, from the web engine's error code: one
// table for the errors shown and for the plain-HTTP retry of a typed address.

#include <QString>

namespace mirovanti {

struct WebLoadFailure {
    enum class Kind {
        cancelled, // a stopped or replaced load: never shown
        hostNotFound,
        connectionFailed,
        tlsHandshakeFailed,
        certificateUntrusted,
        certificateInvalid, // invalid or expired
        httpStatus,         // the server answered; its page is shown
        other,
    };

    Kind kind;
    // The sentence shown for the failure (the engine's own text for `other`).
    QString message;

    static WebLoadFailure fromEngine(int errorCode, const QString& engineText);
    // A typed address whose https load failed so is tried once over http.
    bool allowsHttpFallback() const;
    bool isShown() const { return kind != Kind::cancelled && kind != Kind::httpStatus; }
};

} // namespace mirovanti
