/*
 * Finds the profiles of Chrome-family browsers and turns their files into this program's bookmark
 * and history records. availableSources() lists the profiles, and bookmarks() and history() then
 * read one of them. Bookmarks come from a JSON tree walked recursively; history comes from an
 * SQLite file that is first copied to a temporary one. Input that is missing or cannot be parsed
 * gives an empty list.
 */
#include "core/Web/BrowserImporter.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace mirovanti {

namespace {

struct KnownBrowser {
    const char* name;
    const char* folder;
};

// Folders are relative to the user's configuration folder, and the table's order is the order of
// the sources. The names also form the source ids.
const KnownBrowser knownBrowsers[] = {
    {"Google Chrome", "google-chrome"},
    {"Chrome Beta", "google-chrome-beta"},
    {"Chrome Canary", "google-chrome-unstable"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Microsoft Edge", "microsoft-edge"},
    {"Vivaldi", "vivaldi"},
    {"Opera", "opera"},
    {"Chromium", "chromium"},
};

// Seconds from 1601-01-01 (the other browsers' epoch) to 1970-01-01.
constexpr double windowsEpochOffset = 11644473600.0;

// Falls back to the host, then to the whole address when it has no host, so a title is empty only
// if the address is too.
QString importedTitle(const QString& name, const QString& address)
{
    if (!name.isEmpty())
        return name;
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

// Adds a node's own bookmark, or else descends into its children, in document order. Folder names
// are not kept, so the tree becomes a flat list. Each value's type is checked before get(), which
// would throw on a mismatch.
void collectBookmarks(const Json& node, QList<Bookmark>& into)
{
    if (!node.is_object())
        return;
    const auto type = node.find("type");
    if (type != node.end() && type->is_string() && type->get<std::string>() == "url") {
        const auto url = node.find("url");
        if (url != node.end() && url->is_string()) {
            const QString address = QString::fromStdString(url->get<std::string>());
            // Other schemes, such as "javascript:" or "file:", are left out.
            if (address.startsWith(QLatin1String("http"))) {
                const auto name = node.find("name");
                const QString title = name != node.end() && name->is_string()
                                          ? QString::fromStdString(name->get<std::string>())
                                          : QString();
                into.append({QUuid::createUuid(), address, importedTitle(title, address)});
                return;
            }
        }
    }
    const auto children = node.find("children");
    if (children != node.end() && children->is_array())
        for (const Json& child : *children)
            collectBookmarks(child, into);
}

// A private copy's folder: the user's runtime folder, else the temporary one.
QString importCopyFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

} // namespace

QList<ImportSource> BrowserImporter::availableSources()
{
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QList<ImportSource> sources;
    for (const KnownBrowser& browser : knownBrowsers) {
        const QString name = QString::fromUtf8(browser.name);
        const QString folder = config.filePath(QString::fromUtf8(browser.folder));
        if (!QFileInfo::exists(folder))
            continue;
        const QStringList entries = supportFolderNames(folder, QDir::Dirs | QDir::NoDotAndDotDot, {}, QDir::Name);
        for (const QString& entry : entries) {
            const bool isDefault = entry == QLatin1String("Default");
            if (!isDefault && !entry.startsWith(QLatin1String("Profile ")))
                continue;
            const QString profile = folder + QLatin1Char('/') + entry;
            if (!QFileInfo::exists(profile + QLatin1String("/Bookmarks")))
                continue;
            // "Profile 1" of Chromium gets the id "Chromium/Profile 1" and a name with a dash,
            // while "Default" shows the browser's name alone.
            sources.append({name + QLatin1Char('/') + entry,
                            isDefault ? name : name + QStringLiteral(" \u2014 ") + entry, profile});
        }
        // Some browsers keep the data directly in their folder. This is checked besides the
        // profiles, so one browser can give both kinds of source.
        if (QFileInfo::exists(folder + QLatin1String("/Bookmarks")))
            sources.append({name, name, folder});
    }
    return sources;
}

QList<Bookmark> BrowserImporter::bookmarks(const ImportSource& source)
{
    const std::optional<QByteArray> bytes = readRegularFile(source.profile + QLatin1String("/Bookmarks"));
    if (!bytes)
        return {};
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends at
    // the next check.
    const Json document = Json::parse(bytes->toStdString(), nullptr, false);
    if (!document.is_object())
        return {};
    const auto roots = document.find("roots");
    if (roots == document.end() || !roots->is_object())
        return {};
    QList<Bookmark> found;
    for (const char* root : {"bookmark_bar", "other", "synced"})
        if (const auto node = roots->find(root); node != roots->end())
            collectBookmarks(*node, found);
    return found;
}

QList<HistoryEntry> BrowserImporter::history(const ImportSource& source, int limit)
{
    const QString original = source.profile + QLatin1String("/History");
    if (!QFile::exists(original))
        return {};
    // Created exclusively, owner-only, and removed whatever happens below.
    QTemporaryFile copy(importCopyFolder() + QLatin1String("/mirovanti-import-XXXXXX.sqlite"));
    if (!copy.open())
        return {};
    bool copied = true;
    // Copies in pieces of 1 MiB, so a large history is never held in memory whole. The callback
    // notes a short write in `copied`, which is checked along with the read's own result.
    const bool read = readSupportFileInPieces(original, 0, 1 << 20, [&](const QByteArray& chunk) {
        copied = copy.write(chunk) == chunk.size();
        return copied;
    });
    // The flush matters because SQLite opens the copy by name and would not see bytes still in
    // Qt's buffer.
    if (!read || !copied || !copy.flush())
        return {};
    QList<HistoryEntry> entries;
    try {
        // Declared in the inner scope, so the database is closed before the temporary file is
        // removed.
        SqliteDatabase database(copy.fileName(), SqliteDatabase::Mode::Immutable);
        SqliteStatement select = database.prepare(
            "SELECT url, title, last_visit_time FROM urls WHERE url LIKE 'http%' AND last_visit_time > 0 "
            "ORDER BY last_visit_time DESC LIMIT ?1;");
        select.bind(1, limit);
        while (select.step()) {
            // The column holds microseconds since 1601: 13300000000000000 becomes 13300000000 -
            // 11644473600 = 1655526400 Unix seconds. Results at or before 1970 are skipped.
            const double seconds = select.real(2) / 1000000.0 - windowsEpochOffset;
            if (seconds <= 0)
                continue;
            const QString address = select.text(0);
            // Each page is given one visit, whatever its count in the other browser.
            entries.append({address, importedTitle(select.text(1), address), fromUnixSeconds(seconds), 1});
        }
    } catch (const SqliteError&) {
        // An error midway discards the entries already read.
        return {};
    }
    return entries;
}

} // namespace mirovanti
