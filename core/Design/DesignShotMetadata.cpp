/*
 * Names shots, reads the stamps recorded for them and builds the stamp that the current sources
 * would have. A request gathers the artboard's code, the optional library and the theme in one
 * value, together with a stamp made from the same texts. Comparing that stamp with the manifest's
 * entry for the same key is left to the caller.
 */
#include "core/Design/DesignShotMetadata.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignRuntimeResources.h"
#include "core/Foundation/Json.h"

#include <QFileInfo>

namespace mirovanti::DesignShotMetadata {

namespace {

// Turns a failed read into an absent text, so an optional source can be missing without failing
// the request.
std::optional<QString> shotText(const DesignFiles& files, const QString& path)
{
    try {
        return files.readText(path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

QString key(const QString& artboard, int width)
{
    return artboard + u'@' + QString::number(width);
}

QString shotPath(const QString& artboard, int width)
{
    // Folders are dropped, so the file name alone has to tell artboards apart.
    QString name = QFileInfo(artboard).fileName();
    if (name.endsWith(QStringLiteral(".tsx")))
        name.chop(4);
    return folder + u'/' + name + u'@' + QString::number(width) + QStringLiteral(".png");
}

std::vector<int> widthsFor(const QString& artboard, const QString& root)
{
    if (DesignPages::device(artboard, root) == DesignDevice::phone)
        return {390};
    return DesignShotMetadata::widths;
}

std::map<QString, QString> manifest(const QString& root)
{
    QByteArray bytes;
    try {
        bytes = DesignFiles(root).read(manifestFile);
    } catch (const Error&) {
        return {};
    }
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return {};
    std::map<QString, QString> stamps;
    for (const auto& [name, value] : json.items()) {
        // One value that is not a string empties the whole result, which leaves no shot with a
        // recorded stamp.
        if (!value.is_string())
            return {};
        stamps[QString::fromStdString(name)] = QString::fromStdString(value.get<std::string>());
    }
    return stamps;
}

QString hash(const QString& text)
{
    quint32 h = 0xCBF29CE4u;
    // Unsigned arithmetic wraps at 32 bits, which the hash relies on. Empty text skips the loop
    // and gives "cbf29ce4".
    for (const QChar unit : text)
        h = (h ^ unit.unicode()) * 0x01000193u;
    return QString::number(h, 16);
}

QString stamp(const QString& code, const std::optional<QString>& library, const std::optional<QString>& themeJSON)
{
    // A "-" can never be a hash in hexadecimal, so an absent library and an empty one give
    // different stamps.
    return scheme + u':' + DesignRuntimeResources::version() + u':' + hash(code) + u':'
        + (library ? hash(*library) : QStringLiteral("-")) + u':' + (themeJSON ? hash(*themeJSON) : QStringLiteral("-"));
}

std::optional<Request> request(const QString& root, const QString& artboard, int width)
{
    const DesignFiles files(root);
    const std::optional<QString> code = shotText(files, artboard);
    // The artboard is the one source that must be readable; without a library or theme the request
    // is still made.
    if (!code)
        return std::nullopt;
    const std::optional<QString> library = files.exists(QStringLiteral("design-system.tsx"))
        ? shotText(files, QStringLiteral("design-system.tsx"))
        : std::nullopt;
    const std::optional<QString> themeJSON = shotText(files, QStringLiteral("theme.json"));
    return Request {root, artboard, width, *code, library, DesignTheme::read(root), stamp(*code, library, themeJSON), 0};
}

} // namespace mirovanti::DesignShotMetadata
