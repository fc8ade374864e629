/*
 * Checks what a phone sends and shapes what it gets back for folder browsing, uploads, attachments
 * and permissions. Bad input ends in a Problem holding a message and an HTTP status, so a value
 * that is returned has passed its checks. Folder requests go through directory, which resolves the
 * path and keeps it inside the home; locations uses it for the folder asked for and again for each
 * entry. No state is kept between calls.
 */
#include "core/Phone/PhoneInput.h"

#include "core/Harness/ThreadOptions.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace mirovanti::PhoneInput {

namespace {

// The Base64 length of exactly uploadLimit bytes.
constexpr qsizetype uploadTextLimit = 4 * ((uploadLimit + 2) / 3);

// Links resolved as far as the path exists, then "." and ".." gone; a path
// that does not exist keeps its missing tail as written.
QString canonicalPath(const QString& path)
{
    // Made absolute and rid of dots first, so each turn of the loop steps up by one real name.
    QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString tail;
    while (true) {
        const QString resolved = QFileInfo(cleaned).canonicalFilePath();
        if (!resolved.isEmpty())
            return QDir::cleanPath(resolved + tail);
        // Nothing exists at this path, so its last name moves to the tail and the parent is tried.
        // If /home/u links to /data/u and "new" is missing, /home/u/new/x becomes /data/u/new/x.
        const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(cleaned + tail);
        tail.prepend(cleaned.mid(slash));
        cleaned.truncate(slash);
    }
}

// The file manager's order: letter case aside, and runs of digits by their
// value, so "Take 2" comes before "Take 10".
bool fileManagerLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Leading zeros go but one digit stays, so "000" still counts as 0. With them gone the
            // longer run is the larger number, and runs of equal length compare as text, so no
            // number is too long to handle.
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        const QString left = a[i].toCaseFolded();
        const QString right = b[j].toCaseFolded();
        if (left != right)
            return left.localeAwareCompare(right) < 0;
        ++i;
        ++j;
    }
    // One name has run out, so the one with less left comes first. "Take 2" and "take 02" both end
    // here with nothing left and count as equal.
    return a.size() - i < b.size() - j;
}

Problem uploadFieldsMissing()
{
    return Problem(QStringLiteral("name, mime and base64 data are required"), 400);
}

Problem uploadTooLarge()
{
    return Problem(QStringLiteral("Attachments must be 10 MB or smaller"), 413);
}

std::optional<QString> nonEmptyText(const Json& body, const char* key)
{
    // The body must already be known to be an object; upload checks that first.
    const auto member = body.find(key);
    if (member == body.end() || !member->is_string() || member->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

} // namespace

bool boolean(const Json& value, const QString& name)
{
    // No conversion: 1 and "true" are refused as well.
    if (!value.is_boolean())
        throw Problem(name + QStringLiteral(" must be a boolean"), 400);
    return value.get<bool>();
}

QString directory(const QString& path, const QString& home)
{
    const QString root = canonicalPath(home);
    const QString folder = canonicalPath(path);
    // The slash matters: without it /home/u would also let in /home/u2. A home of "/" already ends
    // in one, and a second would match no path.
    if (folder != root && !folder.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/')))
        throw Problem(QStringLiteral("Choose a folder inside your home directory"), 403);
    // Tested after the home check, so a path outside the home gets 403 whether or not it exists.
    if (!QFileInfo(folder).isDir())
        throw Problem(QStringLiteral("That path is not a folder"), 400);
    return folder;
}

Json locations(const QString& path, const QString& home, const QStringList& projectPaths)
{
    const QString folder = directory(path, home);
    const QString root = canonicalPath(home);
    // Resolved like the targets below, so a project reached through a link is still recognised.
    QSet<QString> projects;
    for (const QString& project : projectPaths)
        projects.insert(canonicalPath(project));

    // Opened only to find out whether it can be read, so that a refusal reaches the caller with
    // the system's own reason.
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        throw Error(QString::fromLocal8Bit(std::strerror(errno)));
    ::closedir(listing);
    // A folder the phone named, listed as a project's files are, below the home.
    QStringList names;
    for (const HostFileEntry& entry : HostFiles(LocalHost::shared(), root).list(folder))
        if (!entry.name.startsWith(QLatin1Char('.')))
            names.append(entry.name);
    // Stable, so names that compare as equal keep the order in which they were listed.
    std::stable_sort(names.begin(), names.end(), fileManagerLess);

    Json entries = Json::array();
    for (const QString& name : names) {
        QString target;
        try {
            // Drops plain files and links that lead out of the home, as both make directory throw
            // a Problem. A link to a folder inside keeps its own name but gives its target as the
            // path.
            target = directory(folder + QLatin1Char('/') + name, home);
        } catch (const Problem&) {
            continue;
        }
        entries.push_back({ { "name", name.toStdString() }, { "path", target.toStdString() },
            { "isProject", projects.contains(target) } });
    }
    // Null at the home itself, so the phone is offered no way further up.
    Json parent = nullptr;
    if (folder != root)
        parent = QFileInfo(folder).path().toStdString();
    return { { "path", folder.toStdString() }, { "parent", std::move(parent) }, { "entries", std::move(entries) } };
}

Upload upload(const Json& body)
{
    if (!body.is_object() || body.empty())
        throw uploadFieldsMissing();
    const std::optional<QString> name = nonEmptyText(body, "name");
    // The name must be a single path component, so separators, the two dot names and NUL are
    // refused.
    if (!name || name->contains(QLatin1Char('/')) || *name == QLatin1String(".") || *name == QLatin1String("..")
        || name->contains(QChar(0)))
        throw uploadFieldsMissing();
    const std::optional<QString> mime = nonEmptyText(body, "mime");
    const auto data = body.find("data");
    // Unlike name and mime, data may be an empty string, which gives an empty attachment.
    if (!mime || data == body.end() || !data->is_string())
        throw uploadFieldsMissing();
    const std::string& text = data->get_ref<const std::string&>();
    // Measured before decoding, so an oversized text is refused without the cost of decoding it.
    if (qsizetype(text.size()) > uploadTextLimit)
        throw uploadTooLarge();
    const QByteArray encoded = QByteArray::fromStdString(text);
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Qt accepts text without its padding, so the length is tested too: "QUI=" passes as "AB",
    // while "QUI" is refused.
    if (!decoded || encoded.size() % 4 != 0)
        throw Problem(QStringLiteral("Invalid base64 data"), 400);
    // The text limit is rounded up to a whole group. Were the limit 10 bytes, 16 characters would
    // be let through, and unpadded they hold 12 bytes.
    if (decoded.decoded.size() > uploadLimit)
        throw uploadTooLarge();
    return { *name, *mime, decoded.decoded };
}

QStringList attachmentIDs(const Json& body)
{
    const auto member = body.is_object() ? body.find("attachments") : body.end();
    // A missing key means no attachments, but a key set to null goes on and is refused as not an
    // array.
    if (!body.is_object() || member == body.end())
        return {};
    const Problem notIDs(QStringLiteral("attachments must be an array of upload IDs"), 400);
    if (!member->is_array())
        throw notIDs;
    QStringList ids;
    for (const Json& id : *member) {
        // One entry of another type refuses the whole list. Whether an ID belongs to a known
        // upload is not checked here.
        if (!id.is_string())
            throw notIDs;
        ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

Json permissions(HarnessProvider provider, HarnessPermission)
{
    Json offered = Json::array();
    for (const PermissionChoice& choice : permissionChoices(provider))
        offered.push_back({ { "id", choice.id().toStdString() }, { "label", choice.label.toStdString() },
            { "detail", choice.detail.toStdString() } });
    // The permission argument is unnamed and not read: the choice reported as current is the
    // provider's one for bypassPermissions, whatever the caller passes.
    const PermissionChoice full = choiceOn(HarnessPermission::bypassPermissions, provider);
    return {
        { "permission", { { "id", full.id().toStdString() }, { "label", full.label.toStdString() } } },
        { "permissions", std::move(offered) },
        { "planMode", false },
        { "canPlan", false },
    };
}

} // namespace mirovanti::PhoneInput
