#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>

namespace mirovanti {

// The preview runtime of artboards: the three scripts of the "DesignRuntime"
// resource folder, described by its manifest.json, and the answers of the
// "designrt" scheme, which serves those scripts and a design's own assets.
// Everything here is callable from any thread.
namespace DesignRuntimeResources {

inline const QString scheme = QStringLiteral("designrt");
inline const QString shellBaseURL = QStringLiteral("designrt://shell/");
inline const QString runtimeBaseURL = QStringLiteral("designrt://runtime/");
// The version of a runtime that is absent or broken.
inline const QString missingVersion = QStringLiteral("missing");
inline const QString immutableCache = QStringLiteral("max-age=31536000, immutable");

// The scripts the preview page loads, in its loading order.
enum class Script { reactMotion, babel, htmlToImage };
inline constexpr std::array<Script, 3> allScripts {Script::reactMotion, Script::babel, Script::htmlToImage};
// The script's key in the manifest's "scripts".
QString name(Script script);
// The manifest key of Tailwind's browser build, which answers the address the
// page names for it rather than being named itself.
inline const QString tailwindName = QStringLiteral("tailwind");

struct Manifest {
    struct Entry {
        QString file;
        QString sha256;
        qint64 bytes = 0;
        QMap<QString, QString> packages; // npm package → version
        bool operator==(const Entry&) const = default;
    };
    QString version;
    QMap<QString, Entry> scripts;
    QMap<QString, QStringList> exports; // module → export names

    // Throws Error when the bytes are not a manifest with all three scripts.
    static Manifest decode(const QByteArray& bytes);
};

struct Response {
    int status = 404;
    QString mimeType = QStringLiteral("text/plain");
    QByteArray data = QByteArrayLiteral("Not found");
    QString cacheControl = immutableCache;
};

// The asset types served from a design's assets folder, by lower-case extension.
const QMap<QString, QString>& assetTypes();

// A runtime folder with its manifest; the manifest is none when the folder is
// missing or its manifest cannot be used.
struct Runtime {
    std::optional<QString> directory;
    std::optional<Manifest> manifest;

    // Reads the folder's manifest; a problem is logged and leaves it absent.
    static Runtime load(const std::optional<QString>& directory);
    QString version() const;
    QString url(Script script) const;
    // The shipped Tailwind copy's address; none when the runtime has none.
    std::optional<QString> tailwindURL() const;
    QSet<QString> exports(const QString& module) const;
    // The scheme's answer to a request; every problem is the not-found answer.
    Response response(const QUrl& url, const std::optional<QString>& root) const;
};

// The runtime installed with the program, loaded on first use.
const Runtime& installed();
inline const std::optional<QString>& directory() { return installed().directory; }
inline const std::optional<Manifest>& manifest() { return installed().manifest; }
inline QString version() { return installed().version(); }
inline QString url(Script script) { return installed().url(script); }
inline QSet<QString> exports(const QString& module) { return installed().exports(module); }
inline Response response(const QUrl& url, const std::optional<QString>& root) { return installed().response(url, root); }

} // namespace DesignRuntimeResources
} // namespace mirovanti
