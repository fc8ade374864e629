#pragma once

#include "core/Design/DesignRuntimeResources.h"

#include <QHash>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

namespace mirovanti::DesignRuntime {

inline const QString& scheme = DesignRuntimeResources::scheme;
inline const QString& shellBaseURL = DesignRuntimeResources::shellBaseURL;
inline const QMap<QString, QString>& assetTypes() { return DesignRuntimeResources::assetTypes(); }

// Declares the "designrt" scheme to the web engine; must run before the
// application object exists, and only in the windowed program.
void registerScheme();

// Serves the preview runtime's scripts and one design root's assets to the
// web views of one profile. Qt 6.4 lets a reply set neither a status nor a
// header, so a found file is a reply and everything else a not-found failure.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(std::optional<QString> root, QObject* parent);
    // Serving another runtime folder than the installed one, which outlives the handler.
    SchemeHandler(std::optional<QString> root, const DesignRuntimeResources::Runtime& runtime, QObject* parent);

    // Every document served from now on carries the preview's no-network policy.
    void confineDocuments() { m_confined = true; }

    const std::optional<QString>& root() const { return m_root; }
    // Serves a generated document at a private address under the shell base
    // URL until forgotten, so relative assets/ still resolve and the 2 MB
    // limit of setHtml does not apply.
    QUrl serveDocument(const QByteArray& html);
    void forgetDocument(const QUrl& url);
    // Whether the address is one serveDocument gives.
    static bool isDocument(const QUrl& url);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    std::optional<QString> m_root;
    QHash<QString, QByteArray> m_documents; // by path
    const DesignRuntimeResources::Runtime& m_runtime;
    bool m_confined = false;
};

} // namespace mirovanti::DesignRuntime
