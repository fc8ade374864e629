/*
 * Packs a design root into one JSON document and a list of asset files. build renders each
 * readable page to preview HTML, then readAssets collects the assets, and the JSON maps each
 * asset's name to a file name made from its content hash. The asset bytes stay outside the JSON.
 * What cannot be read is left out instead of failing the build, and digest hashes the finished
 * JSON.
 */
#include "app/Design/DesignShareBundle.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignPreviewShell.h"
#include "core/Design/DesignRuntimeResources.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

namespace {

QString hexSha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Fills assets and skipped in name order. Other file types and unreadable files are passed over
// silently, while empty, oversized or surplus ones are named in skipped.
void readAssets(const QString& root, DesignShareBundle& bundle)
{
    const DesignFiles files(root);
    // A linked or missing assets folder has nothing to share.
    QStringList names;
    try {
        for (const HostFileEntry& entry : HostFiles(LocalHost::shared(), root).list(QDir(root).filePath(QStringLiteral("assets"))))
            names.append(entry.name);
    } catch (const std::exception&) {
        return;
    }
    // A hidden file named just ".png" has the suffix "png" and would otherwise pass the type check
    // below.
    names.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    std::sort(names.begin(), names.end()); // by code unit: upper case first
    for (const QString& name : names) {
        const QString extension = QFileInfo(name).suffix().toLower();
        if (!DesignRuntimeResources::assetTypes().contains(extension))
            continue;
        const QString path = QStringLiteral("assets/") + name;
        if (!files.exists(path))
            continue;
        // An oversized file is skipped before it is read whole.
        const QFileInfo info(files.url(path));
        if (info.isFile() && info.size() > DesignShareBundle::assetLimit) {
            bundle.skipped << name;
            continue;
        }
        QByteArray data;
        try {
            data = files.read(path);
        } catch (const Error&) {
            continue;
        }
        // The size is checked again on the bytes actually read. Once the count is reached, every
        // later readable asset in sort order is skipped.
        if (data.isEmpty() || data.size() > DesignShareBundle::assetLimit
            || qsizetype(bundle.assets.size()) >= DesignShareBundle::assetCount) {
            bundle.skipped << name;
            continue;
        }
        // The name "logo.PNG" gives a file named by the hash plus ".png", so equal bytes with the
        // same extension share a file name. Braces evaluate left to right, so the hash is taken
        // before the bytes are moved.
        bundle.assets.push_back({name, hexSha256(data) + QLatin1Char('.') + extension, std::move(data)});
    }
}

} // namespace

DesignShareBundle DesignShareBundle::build(const QString& root)
{
    DesignShareBundle bundle;
    const DesignFiles files(root);
    const DesignTheme theme = DesignTheme::read(root);
    std::optional<QString> library;
    try {
        if (files.exists(QStringLiteral("design-system.tsx")))
            library = files.readText(QStringLiteral("design-system.tsx"));
    } catch (const Error&) {
        // An unreadable library counts as none, and the pages are still rendered.
        library.reset();
    }

    Json pages = Json::array();
    for (const DesignPage& page : DesignPages::pages(root, DesignArtboards::list(root))) {
        QString artboard;
        try {
            artboard = files.readText(page.artboard);
        } catch (const Error&) {
            continue;
        }
        // The device found for the artboard wins over the page's own. With neither, the HTML is
        // rendered at desktop width while the JSON says null.
        std::optional<DesignDevice> device = DesignPages::device(page.artboard, root);
        if (!device)
            device = page.device;
        DesignPreviewShell::Arguments arguments;
        arguments.artboard = artboard;
        arguments.artboardFile = page.artboard;
        arguments.library = library;
        arguments.theme = theme;
        arguments.width = device ? device->width() : DesignDevice(DesignDevice::desktop).width();
        arguments.mode = DesignRenderMode::preview;
        QString html = DesignPreviewShell::html(arguments);
        // The designrt scheme is known only to a web engine that registered it, so script
        // addresses become plain server paths.
        html.replace(QStringLiteral("designrt://runtime/"), QStringLiteral("/rt/"));
        pages.push_back({{"name", page.name.toStdString()},
                         {"artboard", page.artboard.toStdString()},
                         {"device", device ? Json(device->rawValue().toStdString()) : Json(nullptr)},
                         {"html", html.toStdString()}});
    }

    readAssets(root, bundle);
    Json assets = Json::object();
    for (const Asset& asset : bundle.assets)
        assets[asset.name.toStdString()] = asset.file.toStdString();
    Json devices = Json::array();
    for (const DesignDevice& device : DesignDevice::allCases)
        devices.push_back({{"id", device.id().toStdString()}, {"title", device.title().toStdString()}, {"width", device.width()}});
    const Json document = {{"format", 1},
                           {"name", QFileInfo(QDir::cleanPath(root)).fileName().toStdString()},
                           {"runtime", DesignRuntimeResources::version().toStdString()},
                           {"devices", devices},
                           {"pages", pages},
                           {"assets", assets}};
    try {
        bundle.json = dumpJson(document);
    } catch (const std::exception&) {
        bundle.json = QByteArrayLiteral("{}");
    }
    return bundle;
}

// Changed asset bytes change the digest through their hashed file names, but the skipped list is
// not in the JSON and has no effect.
QString DesignShareBundle::digest() const
{
    return hexSha256(json);
}

} // namespace mirovanti
