/*
 * Loads a catalogue of page templates from a resource folder and copies a chosen one into a design
 * project as an artboard. Templates lie two folders deep, by type and id, each with a record and a
 * page. The catalogue is cached behind a mutex and handed out by value, and the lookups go through
 * that cache. Applying a template finds it, reads its page, settles a free or permitted path,
 * writes the page and then updates the project's page list.
 */
#include "core/Design/DesignTemplates.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignResources.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <tuple>

namespace mirovanti::DesignTemplates {

namespace {

std::optional<DesignTemplate> readTemplateRecord(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    try {
        const Json json = parseJson(*bytes);
        const KeyedDecoder record = JsonDecoder(json).keyed();
        // A missing key throws and so rejects the whole record. A template without motion
        // therefore still needs the key, with an empty list.
        const auto texts = [&record](const char* key) {
            const auto list = record.decode<std::vector<QString>>(key);
            return QStringList(list.begin(), list.end());
        };
        const std::optional<DesignDevice> device = DesignDevice::fromRawValue(record.decode<QString>("device"));
        if (!device)
            return std::nullopt;
        // Filled in the order the members are declared; most are texts, so the compiler would not
        // notice two that were swapped.
        return DesignTemplate {record.decode<QString>("id"),           record.decode<QString>("type"),
                               record.decode<QString>("title"),        *device,
                               texts("sections"), record.decode<QString>("pattern"),
                               record.decode<QString>("patternTitle"), texts("uses"),
                               texts("motion")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Spaces, tabs and other blanks at both ends, line breaks kept.
QString trimmedName(const QString& text)
{
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return c.isSpace() && !((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029);
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace

Failure Failure::unknown(const QString& id)
{
    QStringList ids;
    // This calls all(), which takes the catalogue's lock, so an unknown-id failure must not be
    // built while that lock is held.
    for (const DesignTemplate& known : all())
        ids << known.id;
    return Failure(QStringLiteral("No template ") + id + QStringLiteral(" \u2014 templates: ") + ids.join(QStringLiteral(", ")));
}

Failure Failure::invalidName(const QString& name)
{
    return Failure(name + QStringLiteral(" is not an artboard name: use letters, digits, - and _"));
}

Failure Failure::exists(const QString& path)
{
    return Failure(path + QStringLiteral(" already exists \u2014 pass overwrite: true to replace it, or another name"));
}

std::optional<QString>& directory()
{
    // Looked up once, then returned by reference, so a caller can put another folder in its place.
    // all() compares the folder at its next call and loads again.
    static std::optional<QString> folder = DesignResources::directory(QStringLiteral("DesignTemplates"));
    return folder;
}

namespace {

std::vector<DesignTemplate> loadTemplates(const QString& folder)
{
    std::vector<DesignTemplate> out;
    const QDir::Filters entries = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& type : supportFolderNames(folder, entries, {}, QDir::Name))
        for (const QString& id : supportFolderNames(folder + QLatin1Char('/') + type, entries, {}, QDir::Name)) {
            auto record = readTemplateRecord(folder + QLatin1Char('/') + type + QLatin1Char('/') + id
                                             + QStringLiteral("/template.json"));
            if (!record)
                continue;
            // The page is found by the record's own type and id, so it must lie there.
            if (record->type != type || record->id != id) {
                qWarning("Mirovanti: the page template in %s/%s names %s/%s; skipped", qPrintable(type), qPrintable(id),
                         qPrintable(record->type), qPrintable(record->id));
                continue;
            }
            out.push_back(std::move(*record));
        }
    // types() relies on this order, which puts templates of one type next to each other.
    std::sort(out.begin(), out.end(), [](const DesignTemplate& a, const DesignTemplate& b) {
        return std::tie(a.type, a.id) < std::tie(b.type, b.id);
    });
    return out;
}

} // namespace

std::vector<DesignTemplate> all()
{
    // Loaded once per folder: the server lists the catalogue at every call.
    static std::mutex lock;
    static std::optional<QString> loadedFrom;
    static std::vector<DesignTemplate> loaded;
    std::lock_guard guard(lock);
    if (!directory())
        return {};
    // Only a different folder causes a reload; edits inside the same folder stay unseen while the
    // program runs. loadTemplates runs with the lock held, so it must not call all() or anything
    // that does, because the mutex is not recursive.
    if (loadedFrom != directory()) {
        loaded = loadTemplates(*directory());
        loadedFrom = directory();
    }
    return loaded;
}

QStringList types()
{
    QStringList out;
    // Comparing with the last type alone is enough because the catalogue is sorted by type first.
    for (const DesignTemplate& known : all())
        if (out.isEmpty() || out.back() != known.type)
            out.append(known.type);
    return out;
}

std::optional<DesignTemplate> templateFor(const QString& id)
{
    // Moving out of `known` is fine, as the loop runs over a copy of the catalogue. If two types
    // share an id, the one whose type sorts first wins.
    for (DesignTemplate& known : all())
        if (known.id == id)
            return std::move(known);
    return std::nullopt;
}

QString source(const QString& id)
{
    const std::optional<DesignTemplate> found = templateFor(id);
    if (!found || !directory())
        throw Failure::unknown(id);
    return DesignFiles(*directory()).readText(found->type + QLatin1Char('/') + found->id + QStringLiteral("/page.tsx"));
}

bool isValidName(const QString& name)
{
    // With neither slash nor dot allowed, a name cannot point outside "artboards/" or bring its
    // own suffix. The first character must be a letter or digit, so "-x" and "_x" are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return !name.isEmpty() && name.size() <= 80 && pattern.match(name).hasMatch();
}

QString apply(const QString& id, const QString& root, const std::optional<QString>& name, bool overwrite)
{
    const std::optional<DesignTemplate> found = templateFor(id);
    if (!found)
        throw Failure::unknown(id);
    QString page = source(id);
    // The marker is added only when a phone template's page does not already declare the phone, so
    // it is not repeated.
    if (found->device == DesignDevice::phone && DesignPages::declaredDevice(page) != DesignDevice::phone)
        page.prepend(QStringLiteral("// @device: mobile\n"));
    const DesignFiles design(root);
    QString path;
    if (const QString asked = trimmedName(name.value_or(QString())); !asked.isEmpty()) {
        QString stem = asked;
        // Accepts a full path as well as a bare name: "artboards/landing.tsx" loses its first 10
        // and last 4 characters and becomes "landing". The check comes after this, since the slash
        // and dot would fail it.
        if (stem.startsWith(QStringLiteral("artboards/")))
            stem.remove(0, 10);
        if (stem.endsWith(QStringLiteral(".tsx")))
            stem.chop(4);
        if (!isValidName(stem))
            throw Failure::invalidName(asked);
        path = QStringLiteral("artboards/") + stem + QStringLiteral(".tsx");
        // A name that was asked for is never changed quietly: if it is taken, the call fails
        // unless overwriting is allowed.
        if (!overwrite && design.exists(path))
            throw Failure::exists(path);
    } else {
        path = QStringLiteral("artboards/") + id + QStringLiteral(".tsx");
        // Without a name a free one is searched for: if landing.tsx and landing-2.tsx exist, the
        // page goes to landing-3.tsx. With overwrite the loop does not run and landing.tsx is
        // replaced.
        for (int n = 2; !overwrite && design.exists(path); ++n)
            path = QStringLiteral("artboards/%1-%2.tsx").arg(id).arg(n);
    }
    // The page is written before the list, so a failed write does not leave the list naming a page
    // that was never made.
    design.writeText(page, path);
    std::vector<DesignPage> pages = DesignPages::stored(root);
    // Drops an earlier entry for the same path, so overwriting a page does not list it twice. The
    // new entry goes to the end with the template's title and device.
    std::erase_if(pages, [&](const DesignPage& listed) { return listed.artboard == path; });
    pages.push_back({found->title, path, found->device});
    DesignPages::write(pages, root);
    return path;
}

} // namespace mirovanti::DesignTemplates
