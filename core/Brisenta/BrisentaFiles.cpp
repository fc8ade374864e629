/*
 * Reads, deletes and lists a project's design files and keeps the store of rendered artboard
 * pictures, with the disk work done through the host passed in. `saveShot` stores a picture as
 * "<name>@<width>.png" and records its code hash in "manifest.json" under the same key without the
 * ending; `loadShot` finds the picture again from the listing, not from the manifest. Relative
 * paths and shot names are checked before the host is touched, and a bad one throws BrisentaError.
 */
#include "core/Brisenta/BrisentaFiles.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFileTurns.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti {

namespace {

const QString shotsFolderName = QStringLiteral("_design/.shots");

QString shotsFolder(const QString& designDir)
{
    return designDir + QLatin1Char('/') + shotsFolderName;
}

// Counts graphemes, so a character stored as a surrogate pair counts once towards the length
// limit.
qsizetype shotNameCharacters(const QString& name)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool shotNameCharacterAllowed(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.')
        return true;
    // Letters are limited to ASCII, but numbers of any script pass, such as an Arabic digit. "@"
    // and "/" are refused, which keeps the "@" before the width unambiguous and the name within
    // one folder.
    return QChar::isNumber(c);
}

void refuseInvalidShotName(const QString& name)
{
    if (!BrisentaFiles::validShotName(name))
        throw BrisentaError(QStringLiteral("invalid shot name: ") + name);
}

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// The atomic replacement every design folder write uses.
HostWriteMode shotWriteMode()
{
    HostWriteMode mode;
    mode.atomic = true;
    return mode;
}

} // namespace

HostFileTurns& BrisentaFiles::turns()
{
    // One instance for the whole process, made on first use, so everyone who asks for it shares
    // the same turns.
    static HostFileTurns process;
    return process;
}

std::optional<QString> BrisentaFiles::docPath(const QString& projectRoot, const QString& rel)
{
    if (rel.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList pieces = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only a whole ".." step is refused: "a/../b" gives nothing, while "a..b" is an ordinary name.
    if (pieces.contains(QStringLiteral("..")))
        return std::nullopt;
    if (rel.isEmpty())
        return projectRoot;
    // A root that already ends in a slash, such as "/", gets no second one.
    return projectRoot.endsWith(QLatin1Char('/')) ? projectRoot + rel : projectRoot + QLatin1Char('/') + rel;
}

std::optional<QString> BrisentaFiles::read(const QString& projectRoot, const QString& rel, HostFiles& host)
{
    const std::optional<QString> path = docPath(projectRoot, rel);
    if (!path)
        throw BrisentaError(QStringLiteral("invalid relative path"));
    // A missing file is nothing rather than an error. A file that isn't UTF-8 throws instead, so
    // callers can tell the two apart.
    if (!host.exists(*path))
        return std::nullopt;
    std::optional<QString> text = decodeUtf8(host.read(*path, readLimit));
    if (!text)
        throw BrisentaError(rel + QStringLiteral(" is not UTF-8 text."));
    return text;
}

void BrisentaFiles::delete_(const QString& projectRoot, const QString& rel, HostFiles& host)
{
    const std::optional<QString> path = docPath(projectRoot, rel);
    if (!path)
        throw BrisentaError(QStringLiteral("invalid relative path"));
    // Deleting a file that isn't there does nothing, so a repeated delete is harmless.
    if (!host.exists(*path))
        return;
    host.remove(*path);
}

QStringList BrisentaFiles::list(const QString& projectRoot, HostFiles& host)
{
    QStringList names;
    // A folder that can't be listed gives an empty list, the same as a project without artboards.
    try {
        for (const HostFileEntry& entry : host.list(projectRoot + QStringLiteral("/.mirovanti/design")))
            if (entry.name.toLower().endsWith(QStringLiteral(".tsx")))
                names.append(entry.name);
    } catch (const Error&) {
        return {};
    }
    // Code-point order: upper-case initials first.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return names;
}

bool BrisentaFiles::validShotName(const QString& name)
{
    // Stricter than `docPath`: ".." is refused anywhere in the name, so "a..b" fails here.
    if (name.isEmpty() || name.contains(QStringLiteral("..")) || shotNameCharacters(name) > 120)
        return false;
    // Converted to whole code points first, since the halves of a surrogate pair can't be judged
    // one by one.
    const auto codePoints = QStringView(name).toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(), [](uint c) { return shotNameCharacterAllowed(c); });
}

void BrisentaFiles::saveShot(const QString& designDir, const QString& name, int width, const QString& pngBase64,
    const QString& codeHash, HostFiles& host)
{
    refuseInvalidShotName(name);
    const auto decoded = QByteArray::fromBase64Encoding(pngBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Latin-1 folds characters outside it to "?", which the decoder refuses too.
    if (!decoded)
        throw BrisentaError(QStringLiteral("decode png failed"));
    const QByteArray& png = *decoded;
    if (!png.startsWith(pngSignature))
        throw BrisentaError(QStringLiteral("not a png"));

    // Nothing is written until the name, the decoding and the signature have passed. The picture
    // goes before the manifest, so a failed picture write adds no entry for it.
    const QString folder = shotsFolder(designDir);
    host.createDirectory(folder, true);
    const QString key = name + QLatin1Char('@') + QString::number(width);
    host.write(folder + QLatin1Char('/') + key + QStringLiteral(".png"), png, shotWriteMode());

    // The manifest is read, extended and written back whole, so saves to one folder must not
    // overlap, or the later write drops the other's entry. Saving the same name and width again
    // replaces the old hash.
    QMap<QString, QString> manifest = shotsManifest(designDir, host);
    manifest.insert(key, codeHash);
    Json object = Json::object();
    for (auto entry = manifest.cbegin(); entry != manifest.cend(); ++entry)
        object[entry.key().toStdString()] = entry.value().toStdString();
    try {
        host.write(folder + QStringLiteral("/manifest.json"), dumpJson(object), shotWriteMode());
    } catch (const Error&) {
        // The shot is saved; its entry comes with the next save.
    }
}

QMap<QString, QString> BrisentaFiles::shotsManifest(const QString& designDir, HostFiles& host)
{
    QByteArray bytes;
    try {
        bytes = host.read(shotsFolder(designDir) + QStringLiteral("/manifest.json"));
    } catch (const Error&) {
        return {};
    }
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return {};
    QMap<QString, QString> manifest;
    for (const auto& [key, value] : json.items()) {
        // One value that isn't a string voids the whole manifest; it is not read in part.
        if (!value.is_string())
            return {};
        manifest.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return manifest;
}

std::optional<QString> BrisentaFiles::loadShot(
    const QString& designDir, const QString& name, std::optional<int> width, HostFiles& host)
{
    refuseInvalidShotName(name);
    const QString folder = shotsFolder(designDir);
    QStringList names;
    // A folder that can't be listed leaves the names empty, which ends below as no shot.
    try {
        for (const HostFileEntry& entry : host.list(folder))
            names.append(entry.name);
    } catch (const Error&) {
    }
    QString chosen;
    if (width && names.contains(name + QLatin1Char('@') + QString::number(*width) + QStringLiteral(".png")))
        chosen = name + QLatin1Char('@') + QString::number(*width) + QStringLiteral(".png");
    else {
        const QString prefix = name + QLatin1Char('@');
        const auto first = std::find_if(names.cbegin(), names.cend(),
            [&](const QString& entry) { return entry.startsWith(prefix) && entry.endsWith(QStringLiteral(".png")); });
        if (first != names.cend())
            chosen = *first;
    }
    if (chosen.isEmpty())
        return std::nullopt;
    // A picture that vanishes between the listing and the read counts as no shot. The result is
    // Base64, the form `saveShot` takes.
    try {
        return QString::fromLatin1(host.read(folder + QLatin1Char('/') + chosen).toBase64());
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace mirovanti
