/*
 * Loads the preview runtime's manifest and turns designrt requests into responses. Decoding
 * rejects a manifest without the required scripts; loading logs that and leaves the manifest
 * empty, so callers still get a usable Runtime value. A request passes one strict check of its URL
 * and is then split by host: "runtime" serves files the manifest lists, "shell" serves fonts and
 * images from a design's assets folder. The installed runtime is loaded once and only read
 * afterwards.
 */
#include "core/Design/DesignRuntimeResources.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPreviewFonts.h"
#include "core/Design/DesignResources.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QFileInfo>
#include <algorithm>

namespace mirovanti::DesignRuntimeResources {

namespace {

// The type is checked first so that the loop walks over named members. An empty object gives an
// empty map.
QMap<QString, QString> runtimeStringMap(const JsonDecoder& value)
{
    if (!value.json().is_object())
        value.typeMismatch("object");
    QMap<QString, QString> map;
    for (const auto& [key, inner] : value.json().items())
        map.insert(QString::fromStdString(key), value.inner(inner).decode<QString>());
    return map;
}

Manifest::Entry runtimeEntry(const KeyedDecoder& entry)
{
    Manifest::Entry decoded;
    decoded.file = entry.decode<QString>("file");
    decoded.sha256 = entry.decode<QString>("sha256");
    decoded.bytes = entry.decode<qint64>("bytes");
    decoded.packages = runtimeStringMap(entry.at("packages"));
    return decoded;
}

// A name of one file directly inside a folder.
bool plainFileName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "logo..png" is turned down as well as "..".
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1String(".."));
}

std::optional<QByteArray> runtimeFileBytes(const QString& path)
{
    return readRegularFile(path);
}

} // namespace

QString name(Script script)
{
    // These strings must equal the manifest's keys, since decode and url look scripts up by them.
    // Leaving out a default case lets compilers warn about a script not handled here.
    switch (script) {
    case Script::reactMotion:
        return QStringLiteral("reactMotion");
    case Script::babel:
        return QStringLiteral("babel");
    case Script::htmlToImage:
        return QStringLiteral("htmlToImage");
    }
    return {};
}

Manifest Manifest::decode(const QByteArray& bytes)
{
    const Json json = parseJson(bytes);
    const KeyedDecoder top = JsonDecoder(json).keyed();
    Manifest manifest;
    manifest.version = top.decode<QString>("version");
    const JsonDecoder scripts = top.at("scripts");
    if (!scripts.json().is_object())
        scripts.typeMismatch("object");
    for (const auto& [key, entry] : scripts.json().items())
        manifest.scripts.insert(QString::fromStdString(key), runtimeEntry(scripts.inner(entry).keyed()));
    const JsonDecoder exports = top.at("exports");
    if (!exports.json().is_object())
        exports.typeMismatch("object");
    for (const auto& [module, names] : exports.json().items()) {
        const auto list = exports.inner(names).decode<std::vector<QString>>();
        manifest.exports.insert(QString::fromStdString(module), QStringList(list.begin(), list.end()));
    }
    // Checked after all entries are in, so extra scripts are kept. A manifest without "tailwind"
    // is accepted, while one without "babel" is not.
    for (const Script script : allScripts)
        if (!manifest.scripts.contains(name(script)))
            throw Error(QStringLiteral("the manifest has no \"%1\" script").arg(name(script)));
    return manifest;
}

const QMap<QString, QString>& assetTypes()
{
    static const QMap<QString, QString> types {
        {QStringLiteral("png"), QStringLiteral("image/png")},   {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")}, {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},   {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
    };
    return types;
}

Runtime Runtime::load(const std::optional<QString>& directory)
{
    // The directory stays set when the manifest fails to load, so callers should test the manifest
    // to know whether the runtime works.
    Runtime runtime {directory, std::nullopt};
    if (!directory) {
        qWarning("Mirovanti: the design preview runtime is not installed; artboards cannot be previewed");
        return runtime;
    }
    const QString path = *directory + QStringLiteral("/manifest.json");
    const std::optional<QByteArray> bytes = runtimeFileBytes(path);
    if (!bytes) {
        qWarning("Mirovanti: cannot read %s; artboards cannot be previewed", qPrintable(path));
        return runtime;
    }
    try {
        // The assignment happens only when decode returns, so a failure leaves no half-filled
        // manifest.
        runtime.manifest = Manifest::decode(*bytes);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: %s is not a usable runtime manifest (%s); artboards cannot be previewed",
                 qPrintable(path), error.what());
    }
    return runtime;
}

QString Runtime::version() const
{
    return manifest ? manifest->version : missingVersion;
}

QString Runtime::url(Script script) const
{
    // An absent runtime still names the script, so the page's failed load says which.
    if (!manifest)
        return runtimeBaseURL + name(script);
    return runtimeBaseURL + manifest->scripts.value(name(script)).file;
}

std::optional<QString> Runtime::tailwindURL() const
{
    // Decoding does not require this script, hence the test. Without it, value would return an
    // empty entry and the result would be the bare base URL.
    if (!manifest || !manifest->scripts.contains(tailwindName))
        return std::nullopt;
    return runtimeBaseURL + manifest->scripts.value(tailwindName).file;
}

QSet<QString> Runtime::exports(const QString& module) const
{
    if (!manifest)
        return {};
    // An unknown module yields an empty set, the same answer as an absent manifest.
    const QStringList names = manifest->exports.value(module);
    return QSet<QString>(names.begin(), names.end());
}

Response Runtime::response(const QUrl& url, const std::optional<QString>& root) const
{
    // A default Response is already the 404 answer, so each refusal below returns this one.
    const Response notFound;
    const QString path = url.path(QUrl::FullyEncoded);
    // The path must read the same encoded and decoded and hold no percent sign, so later checks
    // see the name that is opened. "/assets/logo.png" passes, while "/assets/my%20logo.png" does
    // not, which also rules out names with spaces or non-ASCII letters. A port of -1 means that
    // none was given.
    if (!url.isValid() || url.scheme() != scheme || !url.userInfo().isEmpty() || url.port() != -1
        || path.contains(QLatin1Char('%')) || path != url.path(QUrl::FullyDecoded) || !path.startsWith(QLatin1Char('/'))
        || url.host().isEmpty())
        return notFound;

    if (url.host() == QLatin1String("runtime")) {
        const QString file = path.mid(1);
        if (!plainFileName(file) || !manifest || !directory)
            return notFound;
        // Being in the folder is not enough: "/manifest.json" is refused unless the manifest lists
        // it as a script's file.
        const bool listed = std::any_of(manifest->scripts.begin(), manifest->scripts.end(),
                                        [&](const Manifest::Entry& entry) { return entry.file == file; });
        if (!listed)
            return notFound;
        const std::optional<QByteArray> bytes = runtimeFileBytes(*directory + QLatin1Char('/') + file);
        if (!bytes)
            return notFound;
        const bool json = file.endsWith(QLatin1String(".json"));
        return Response {200, json ? QStringLiteral("application/json") : QStringLiteral("text/javascript"), *bytes,
                         immutableCache};
    }

    if (url.host() == QLatin1String("shell")) {
        // Fonts are tried before the root is needed, so they also load for a page without a design
        // folder.
        if (std::optional<Response> font = DesignPreviewFonts::response(url))
            return *font;
        const QString prefix = QStringLiteral("/assets/");
        if (!root || !path.startsWith(prefix))
            return notFound;
        const QString file = path.mid(prefix.size());
        if (!plainFileName(file))
            return notFound;
        // The table is also the list of what may be served. "logo.PNG" has its suffix lowered and
        // gets image/png; an unlisted suffix is not found.
        const auto type = assetTypes().constFind(QFileInfo(file).suffix().toLower());
        if (type == assetTypes().constEnd())
            return notFound;
        // Assets can change while a design is being edited, so they are sent with no-cache, unlike
        // the runtime scripts. A failed read becomes the not-found answer.
        try {
            // Confined to the root without following a link out of it.
            return Response {200, *type, DesignFiles(*root).read(QStringLiteral("assets/") + file),
                             QStringLiteral("no-cache")};
        } catch (const std::exception&) {
            return notFound;
        }
    }
    return notFound;
}

const Runtime& installed()
{
    // Initialising a function-local static is thread-safe, so simultaneous first calls load once
    // and a warning is logged once.
    static const Runtime runtime = Runtime::load(DesignResources::directory(QStringLiteral("DesignRuntime")));
    return runtime;
}

} // namespace mirovanti::DesignRuntimeResources
