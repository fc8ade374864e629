/*
 * Lists a design project for the caller and delivers PNG captures of its artboards. shot resolves
 * the artboard and width, then asks isFresh whether the stored capture still matches the sources;
 * if not, it has the app render a new one over the bridge. With a remote endpoint the picture
 * arrives in an upload folder and copyRemoteShot brings it into the project before shot reads it.
 * Freshness rests on stamps kept in a manifest, which isFresh, copyRemoteShot and listing must all
 * key and compare alike.
 */
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLayout.h"
#include "core/Design/DesignLinkedFolders.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignShotMetadata.h"
#include "core/Design/DesignTheme.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace mirovanti::DesignStudioMCP {

namespace {

const QString captureChanged = QStringLiteral("Design changed during capture; retry the shot");

QString noCapture(const QString& artboard, int width)
{
    return QStringLiteral("No capture of ") + artboard + QStringLiteral(" at ") + QString::number(width)
        + QStringLiteral("px. ") + appClosed;
}

// Turns a failed read into an empty optional, so one unreadable file does not end a whole listing.
std::optional<QString> readableText(const DesignFiles& files, const QString& path)
{
    try {
        return files.readText(path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The shared sources of every stamp of one listing, read once.
struct StampSources {
    std::map<QString, QString> manifest;
    std::optional<QString> library;
    std::optional<QString> themeJSON;

    explicit StampSources(const QString& root)
        : manifest(DesignShotMetadata::manifest(root))
    {
        const DesignFiles files(root);
        // The library stays unset both when the file is absent and when it cannot be read.
        if (files.exists(QStringLiteral("design-system.tsx")))
            library = readableText(files, QStringLiteral("design-system.tsx"));
        themeJSON = readableText(files, QStringLiteral("theme.json"));
    }
};

QString deviceField(const std::optional<DesignDevice>& device)
{
    if (!device)
        return QStringLiteral("project device");
    return device->id() + u' ' + QString::number(device->width());
}

QString colourLine(const DesignTheme& theme)
{
    QStringList entries;
    for (const auto& [name, scale] : theme.colors) {
        std::vector<QString> steps;
        for (const auto& [step, value] : scale)
            steps.push_back(step);
        // Steps are sorted as numbers, since text order would put "100" before "50". A step that
        // is not a number counts as 0, and the stable sort keeps such equals in their given order.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        entries.append(name + QStringLiteral(" (") + QStringList(steps.begin(), steps.end()).join(u',') + u')');
    }
    return QStringLiteral("Theme colours: ") + (entries.isEmpty() ? QStringLiteral("none") : entries.join(QStringLiteral("; ")));
}

// A named upload must lie in the real upload folder by its own path, no "."
// or ".." and no link leading out; it is read without following a final link.
QByteArray uploadedShot(const QString& path)
{
    const QString folder = uploadFolder();
    // The folder text ends in a slash, so a sibling such as "uploads-old" does not pass this
    // prefix test.
    if (!path.startsWith(folder))
        throw MCPError(captureChanged);
    const QStringList segments = path.mid(folder.size()).split(u'/');
    if (segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral("..")))
        throw MCPError(captureChanged);
    // Links are resolved for the parent only. The file name is added back unresolved, so that a
    // link in the last place is still seen as a link by the read below. The slash in the
    // comparison keeps a folder whose name merely begins like the real one from matching. An empty
    // canonical path means that the folder does not exist.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realParent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    if (realFolder.isEmpty() || realParent.isEmpty()
        || !(realParent == realFolder || realParent.startsWith(realFolder + u'/')))
        throw MCPError(captureChanged);
    const QString inside = realParent + u'/' + QFileInfo(path).fileName();
    // Without waiting, a regular file only and never through a link: a FIFO put there is no capture.
    std::optional<QByteArray> bytes = readRegularFile(inside, largeSupportFileLimit, false);
    if (!bytes)
        throw MCPError(captureChanged);
    return std::move(*bytes);
}

// Brings a picture rendered elsewhere into the project and records its stamp. Any mismatch throws
// captureChanged before the project is touched, which asks the caller to retry.
void copyRemoteShot(const Json& reply, const QString& root, const QString& artboard, int width)
{
    const auto path = reply.find("path");
    const auto stamp = reply.find("stamp");
    if (path == reply.end() || !path->is_string() || stamp == reply.end() || !stamp->is_string())
        throw MCPError(captureChanged);
    const QString stampText = QString::fromStdString(stamp->get<std::string>());
    const QByteArray bytes = uploadedShot(QString::fromStdString(path->get<std::string>()));
    // The stamp is worked out again from the project as it is now. If the sources were edited
    // while the picture was being made, the two stamps differ, and storing the picture would mark
    // an outdated capture as fresh.
    const auto current = DesignShotMetadata::request(root, artboard, width);
    if (!current || current->stamp != stampText)
        throw MCPError(captureChanged);
    const DesignFiles files(root);
    // The picture is written before the manifest. If work stops between the two writes, the new
    // picture sits under the old stamp and merely counts as stale; the other order could make an
    // old picture look fresh.
    files.write(bytes, DesignShotMetadata::shotPath(artboard, width));
    // The manifest file is rewritten whole, so the existing entries are read back first and only
    // this artboard and width is replaced.
    Json manifest = Json::object();
    for (const auto& [key, value] : DesignShotMetadata::manifest(root))
        manifest[key.toStdString()] = value.toStdString();
    manifest[DesignShotMetadata::key(artboard, width).toStdString()] = stampText.toStdString();
    files.write(QByteArray::fromStdString(manifest.dump()), DesignShotMetadata::manifestFile);
}

} // namespace

// Accepts a listed path or just a name: the part after the last slash is reduced by
// DesignArtboards::name and compared with the names of the listed boards. It returns the spelling
// from the list, because shot paths and manifest keys are built from that. When nothing matches,
// the error names the boards there are, so the caller can correct itself.
QString resolveArtboard(const Json& arguments, const QString& root)
{
    const auto member = arguments.find("artboard");
    QString asked;
    if (member != arguments.end() && member->is_string()) {
        asked = QString::fromStdString(member->get<std::string>());
        qsizetype start = 0;
        qsizetype end = asked.size();
        // Trims spaces and tabs only. For "  Home " start stops at 2 and end at 6, so four
        // characters remain.
        while (start < end && (asked[start] == u' ' || asked[start] == u'\t'))
            ++start;
        while (end > start && (asked[end - 1] == u' ' || asked[end - 1] == u'\t'))
            --end;
        asked = asked.mid(start, end - start);
    }
    if (asked.isEmpty())
        throw MCPError(QStringLiteral("artboard is required"));
    const QString wanted = DesignArtboards::name(asked.section(u'/', -1));
    const QStringList artboards = DesignArtboards::list(root);
    for (const QString& artboard : artboards)
        if (artboard == asked || DesignArtboards::name(artboard) == wanted)
            return artboard;
    QStringList names;
    for (const QString& artboard : artboards)
        names.append(DesignArtboards::name(artboard));
    throw MCPError(QStringLiteral("No artboard ") + MCPArgument::echoed(asked) + QStringLiteral(" \u2014 ")
                   + (names.isEmpty() ? QStringLiteral("there are no artboards yet")
                                      : QStringLiteral("artboards: ") + names.join(QStringLiteral(", ")))
                   + u'.');
}

// An explicit width wins, even 1200 for a phone artboard. Without one a phone gives 390 and
// everything else, including an artboard with no device of its own, gives 1200; 768 is used only
// when asked for.
int shotWidth(const Json& arguments, const QString& artboard, const QString& root)
{
    if (const auto asked = MCPArgument::wholeNumber(arguments, "width")) {
        if (*asked != 1200 && *asked != 768 && *asked != 390)
            throw MCPError(QStringLiteral("width must be 1200, 768 or 390"));
        return int(*asked);
    }
    return DesignPages::device(artboard, root) == DesignDevice::phone ? 390 : 1200;
}

// The capture's file time plays no part. The file must exist, a stamp must be obtainable for the
// current sources, and the manifest must hold that same stamp for this artboard and width.
bool isFresh(const QString& root, const QString& artboard, int width)
{
    if (!shotURL(root, artboard, width))
        return false;
    const auto request = DesignShotMetadata::request(root, artboard, width);
    if (!request)
        return false;
    const auto manifest = DesignShotMetadata::manifest(root);
    const auto recorded = manifest.find(DesignShotMetadata::key(artboard, width));
    return recorded != manifest.end() && recorded->second == request->stamp;
}

std::optional<QString> shotURL(const QString& root, const QString& artboard, int width)
{
    const DesignFiles files(root);
    const QString path = DesignShotMetadata::shotPath(artboard, width);
    if (!files.exists(path))
        return std::nullopt;
    return files.url(path);
}

std::optional<std::pair<quint32, quint32>> pngSize(const QByteArray& bytes)
{
    // A PNG opens with an 8-byte signature, then a 4-byte chunk length and the 4-byte type IHDR.
    // Width therefore starts at byte 16 and height at 20, which is why at least 24 bytes are
    // needed.
    static const QByteArray signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    if (bytes.size() < 24 || !bytes.startsWith(signature))
        return std::nullopt;
    // Reads a big-endian number: bytes 00 00 04 B0 give 1200. The quint8 cast comes first because
    // a signed char such as B0 would otherwise widen to a negative value and spoil the higher
    // bits.
    const auto word = [&bytes](int at) {
        return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16)
            | (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
    };
    return std::pair {word(16), word(20)};
}

QString age(const QDateTime& since, const QDateTime& now)
{
    // A time in the future counts as 0 s. Each unit below rounds down, so 3599 seconds is "59 min"
    // and 90000 seconds is "1 d".
    const qint64 seconds = std::max<qint64>(0, since.msecsTo(now) / 1000);
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" s");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" min");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral(" h");
    return QString::number(seconds / 86400) + QStringLiteral(" d");
}

std::optional<DesignBridgeTransport::Endpoint> bridge(const QString& endpointFile)
{
    return DesignBridgeTransport::resolve(endpointFile, processEnvironment());
}

// Turns a transport failure into an MCPError with the same message. Callers depend on that text:
// they compare it with appClosed to tell an unreachable app from other failures.
Json post(const Json& body, const QString& route, const DesignBridgeTransport::Endpoint& endpoint, double timeout)
{
    try {
        return DesignBridgeTransport::post(body, route, endpoint, timeout);
    } catch (const DesignBridgeTransport::Failure& failure) {
        throw MCPError(failure.message());
    }
}

QString uploadFolder()
{
    // The trailing slash is needed by uploadedShot, which tests and cuts paths with this exact
    // prefix.
    return QDir::homePath() + QStringLiteral("/.local/share/mirovanti/hostd/uploads/");
}

QString listing(const QString& root, bool readOnly, const std::optional<QString>& work)
{
    const QStringList artboards = DesignArtboards::list(root);
    QStringList lines {QStringLiteral("Artboards (") + QString::number(artboards.size()) + QStringLiteral("):")};
    if (artboards.isEmpty())
        lines.append(QStringLiteral("- none yet \u2014 write artboards/<name>.tsx"));
    const std::vector<DesignPage> pages = DesignPages::pages(root, artboards);
    const std::optional<DesignLayout> layout = DesignLayout::read(root);
    const StampSources sources(root);
    const DesignFiles files(root);
    for (qsizetype i = 0; i < artboards.size(); ++i) {
        const QString& artboard = artboards[i];
        const std::optional<DesignDevice> device = DesignPages::device(artboard, root);
        // pages was built from this same artboards list and is read by the same index, so the two
        // must keep one order and length.
        QStringList fields {artboard + QStringLiteral(" \u2014 \"") + pages[size_t(i)].name + u'"', deviceField(device)};
        if (layout)
            if (const auto placement = layout->boards.find(artboard);
                placement != layout->boards.end() && placement->second.height)
                fields.append(QStringLiteral("height ") + QString::number(qint64(std::round(*placement->second.height))));
        const std::optional<QString> code = readableText(files, artboard);
        // The design system and theme come from sources, read once before the loop. An unreadable
        // artboard gets an empty stamp, and fresh below also requires code, so an empty recorded
        // stamp cannot match it.
        const QString stamp = code ? DesignShotMetadata::stamp(*code, sources.library, sources.themeJSON) : QString();
        QStringList shots;
        // A phone artboard reports its 390 capture only. For other devices a current 1200 and an
        // outdated 768 would read "shots 1200, 768 stale"; widths without a file are left out.
        for (const int width : device == DesignDevice::phone ? std::vector<int> {390} : DesignShotMetadata::widths) {
            if (!files.exists(DesignShotMetadata::shotPath(artboard, width)))
                continue;
            const auto recorded = sources.manifest.find(DesignShotMetadata::key(artboard, width));
            const bool fresh = code && recorded != sources.manifest.end() && recorded->second == stamp;
            shots.append(QString::number(width) + (fresh ? QString() : QStringLiteral(" stale")));
        }
        fields.append(shots.isEmpty() ? QStringLiteral("no shot") : QStringLiteral("shots ") + shots.join(QStringLiteral(", ")));
        lines.append(QStringLiteral("- ") + fields.join(QStringLiteral(" \u00B7 ")));
    }
    lines.append(QString());
    lines.append(colourLine(DesignTheme::read(root)));
    // A given work folder replaces the design's own linked folders; the two are not combined.
    const QStringList linked = work ? QStringList {*work} : DesignLinkedFolders::of(root);
    lines.append(QStringLiteral("Linked folders (read-only): ")
                 + (linked.isEmpty() ? QStringLiteral("none") : linked.join(QStringLiteral(", "))));
    lines.append(readOnly ? QStringLiteral("Export: design_export writes into the Work project (default action create; "
                                           "overwrite only when asked).")
                          : QStringLiteral("Export: person-only \u2014 the studio toolbar's Export to Project; never "
                                           "write outside this root."));
    return lines.join(u'\n');
}

// Returns a text block followed by the image. A fresh capture is served from disk without
// contacting the app at all.
Json shot(const Json& arguments, const Context& context)
{
    const QString& root = context.root;
    const QString artboard = resolveArtboard(arguments, root);
    const int width = shotWidth(arguments, artboard, root);
    QStringList notes;
    if (!isFresh(root, artboard, width)) {
        // Noted before the request, because a render may create the file. It decides whether a
        // closed app still leaves an older picture to show.
        const bool older = shotURL(root, artboard, width).has_value();
        try {
            const auto endpoint = bridge(context.endpoint);
            if (!endpoint)
                throw MCPError(appClosed);
            const Json reply = DesignStudioMCP::post({{"root", root.toStdString()}, {"artboard", artboard.toStdString()}, {"width", width}},
                                    QStringLiteral("shot"), *endpoint, shotTimeout);
            if (const auto error = reply.find("error"); error != reply.end() && error->is_string())
                throw MCPError(QString::fromStdString(error->get<std::string>()));
            // Only a remote endpoint needs the copy. Otherwise the capture is looked for directly
            // under root below.
            if (endpoint->remote)
                copyRemoteShot(reply, root, artboard, width);
        } catch (const MCPError& failure) {
            // Only an unreachable app may fall back to the older picture, marked STALE. Other
            // failures, such as a design that changed during capture, go on to the caller, who
            // would otherwise take the old picture for the result.
            if (failure.text() != appClosed)
                throw;
            if (!older)
                throw MCPError(noCapture(artboard, width));
            notes.append(QStringLiteral("STALE: taken before the latest edits, and Mirovanti is not running to render "
                                        "a new one \u2014 open the Design section in Mirovanti."));
        }
    }
    // Looked up again after the request, since a reply without an error does not prove that the
    // file is there.
    const std::optional<QString> location = shotURL(root, artboard, width);
    if (!location)
        throw MCPError(noCapture(artboard, width));
    // Read as the design's file: a capture that is a FIFO, or a link, is none.
    QByteArray bytes;
    try {
        bytes = DesignFiles(root).read(DesignShotMetadata::shotPath(artboard, width));
    } catch (const Error&) {
        throw MCPError(noCapture(artboard, width));
    }
    QString line = artboard + QStringLiteral(" at ") + QString::number(width) + QStringLiteral("px");
    // The real pixel size is added when the header can be read, as it may differ from the
    // requested width. Bytes without a PNG header are still returned, just without a size.
    if (const auto size = pngSize(bytes))
        line += QStringLiteral(", ") + QString::number(size->first) + u'\u00D7' + QString::number(size->second);
    if (const QDateTime modified = QFileInfo(*location).lastModified(); modified.isValid())
        line += QStringLiteral(", captured ") + age(modified) + QStringLiteral(" ago");
    // Put in front so that the description comes before any STALE note.
    notes.prepend(line + u'.');
    return Json::array({block(notes.join(u'\n')),
                        {{"type", "image"}, {"data", bytes.toBase64().toStdString()}, {"mimeType", "image/png"}}});
}

} // namespace mirovanti::DesignStudioMCP
