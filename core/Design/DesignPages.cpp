/*
 * Reads and writes a design's page list and works out titles and devices from it. Both readers
 * share decodedPages and differ in how they fail: read turns trouble into an empty list for
 * display, while stored throws, so that a change does not overwrite a damaged list with a nearly
 * empty one. The functions pages and device build on read, and so fall back to default pages or no
 * device when the list is damaged.
 */
#include "core/Design/DesignPages.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignJsonText.h"
#include "core/Foundation/Json.h"

#include <QRegularExpression>

namespace mirovanti::DesignPages {

namespace {

// All or nothing: one entry without a text name or artboard rejects the whole list.
std::optional<std::vector<DesignPage>> decodedPages(const QByteArray& bytes)
{
    const Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_object() || !document.contains("version") || !document["version"].is_number_integer()
        || !document.contains("pages") || !document["pages"].is_array())
        return std::nullopt;
    std::vector<DesignPage> out;
    for (const Json& entry : document["pages"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("artboard")
            || !entry["artboard"].is_string())
            return std::nullopt;
        DesignPage page;
        page.name = QString::fromStdString(entry["name"].get<std::string>());
        page.artboard = QString::fromStdString(entry["artboard"].get<std::string>());
        // Unlike the name and artboard, the device may be wrong without harm: "watch" or a number
        // leaves the page without one.
        if (entry.contains("device") && entry["device"].is_string())
            page.device = device(QString::fromStdString(entry["device"].get<std::string>()));
        out.push_back(std::move(page));
    }
    return out;
}

} // namespace

std::vector<DesignPage> read(const QString& root)
{
    try {
        return decodedPages(DesignFiles(root).read(file)).value_or(std::vector<DesignPage> {});
    } catch (const Error&) {
        return {};
    }
}

std::vector<DesignPage> stored(const QString& root)
{
    // Existence is tested first so that only a missing file counts as empty; an Error from the
    // read below goes on to the caller.
    const DesignFiles files(root);
    if (!files.exists(file))
        return {};
    if (auto pages = decodedPages(files.read(file)))
        return std::move(*pages);
    throw Error(file + QStringLiteral(" is not a pages file: it needs \"version\" and \"pages\", each page with \"name\" and \"artboard\"."));
}

void write(const std::vector<DesignPage>& pages, const QString& root)
{
    Json list = Json::array();
    for (const DesignPage& page : pages) {
        Json entry {{"artboard", page.artboard.toStdString()}, {"name", page.name.toStdString()}};
        if (page.device)
            entry["device"] = page.device->rawValue().toStdString();
        list.push_back(std::move(entry));
    }
    // The version is written as 1, whatever number the earlier file held.
    DesignFiles(root).write(escapingSlashes(dumpJsonPretty(Json {{"pages", list}, {"version", 1}})), file);
}

std::vector<DesignPage> pages(const QString& root, const QStringList& artboards)
{
    // The given artboards drive the result, so a listed page whose artboard is not among them
    // drops out.
    const std::vector<DesignPage> listed = read(root);
    std::vector<DesignPage> out;
    for (const QString& artboard : artboards) {
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const DesignPage& page) { return page.artboard == artboard; });
        out.push_back(found != listed.end() ? *found : defaultPage(artboard));
    }
    return out;
}

DesignPage defaultPage(const QString& artboard)
{
    QString name = artboard.section(QLatin1Char('/'), -1);
    // The suffix is four characters long: "home-screen.tsx" becomes "home-screen", then "home
    // screen", and at last "Home screen". Only the first letter changes, so capitals further on
    // stay.
    if (name.endsWith(QLatin1String(".tsx")))
        name.chop(4);
    name.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    // A path such as "artboards/.tsx" leaves no title, so the whole path stands in for it.
    return {name.isEmpty() ? artboard : name, artboard, std::nullopt};
}

std::optional<DesignDevice> device(const QString& word)
{
    const QString lowered = word.toLower();
    if (lowered == QLatin1String("mobile") || lowered == QLatin1String("phone"))
        return DesignDevice::phone;
    if (lowered == QLatin1String("tablet"))
        return DesignDevice::tablet;
    if (lowered == QLatin1String("desktop"))
        return DesignDevice::desktop;
    return std::nullopt;
}

std::optional<DesignDevice> declaredDevice(const QString& source)
{
    static const QRegularExpression comment(QStringLiteral("//\\s*@device:\\s*([A-Za-z]+)"));
    const QStringList lines = source.split(QLatin1Char('\n'));
    // The smaller bound keeps a source of fewer than five lines within the list.
    for (qsizetype index = 0; index < std::min<qsizetype>(5, lines.size()); ++index) {
        const QRegularExpressionMatch match = comment.match(lines[index]);
        // The first matching line decides: an unknown word there gives none, and later lines are
        // not tried. The pattern is not tied to the line's start, so the comment may follow code.
        if (match.hasMatch()) {
            // The match holds a single colon, so "// @device: tablet" gives " tablet", and
            // trimming leaves "tablet".
            const QString word = match.captured(0).section(QLatin1Char(':'), -1);
            static const QRegularExpression blanks(QStringLiteral("^[ \\t]+|[ \\t]+$"));
            return device(QString(word).remove(blanks));
        }
    }
    return std::nullopt;
}

std::optional<DesignDevice> device(const QString& artboard, const QString& root)
{
    // An artboard that cannot be read, has no device comment or names an unknown device falls
    // through to the page list.
    try {
        if (const std::optional<DesignDevice> declared = declaredDevice(DesignFiles(root).readText(artboard)))
            return declared;
    } catch (const Error&) {
    }
    // The first listed page of the artboard settles it, even without a device, which matches the
    // page that pages would pick.
    for (const DesignPage& page : read(root))
        if (page.artboard == artboard)
            return page.device;
    return std::nullopt;
}

} // namespace mirovanti::DesignPages
