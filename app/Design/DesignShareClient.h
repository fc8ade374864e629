#pragma once

#include "app/Design/DesignShareBundle.h"
#include "core/Foundation/Error.h"

#include <QFuture>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;

namespace mirovanti {

// The one speaker of the design-share service's protocol: create a share, put
// its bundle and images, delete it. Keeps no state between calls and never
// retries. The token travels only in the Authorization header. Main thread.
class DesignShareClient {
public:
    struct Created {
        QString slug;
        QString token;
        QString url;
    };
    // An answer outside 200–299; `code` is 0 when it was not HTTP.
    struct Status : Error {
        Status(int code, const QString& message)
            : Error(message)
            , code(code)
        {
        }
        int code;
    };

    static inline const QString builtInOrigin = QStringLiteral("https://share.mirovanti.com");
    static inline const QString noLink = QStringLiteral("The share service did not return a link.");

    // MIROVANTI_DESIGN_SHARE_ORIGIN when it is an https address, or an http one
    // on loopback, so the token never travels in clear; else the built-in one.
    static QUrl defaultOrigin();

    DesignShareClient(QUrl origin, QNetworkAccessManager* network);

    const QUrl& origin() const { return m_origin; }

    QFuture<Created> create() const;
    // The asset files the service still lacks.
    QFuture<QStringList> putBundle(const QString& slug, const QString& token, const QByteArray& json) const;
    QFuture<void> putAsset(const QString& slug, const QString& token, const DesignShareBundle::Asset& asset) const;
    // A share the service no longer knows (404) counts as deleted.
    QFuture<void> remove(const QString& slug, const QString& token) const;

private:
    struct Call {
        QByteArray method;
        QStringList path; // segments after the origin's own path
        std::optional<QString> token;
        std::optional<QByteArray> body;
        std::optional<QByteArray> type;
    };
    // The answer as a JSON object (the empty object for anything else), or
    // Status, or the transport's failure.
    QFuture<QByteArray> send(const Call& call) const;

    QUrl m_origin;
    QNetworkAccessManager* m_network;
};

} // namespace mirovanti
