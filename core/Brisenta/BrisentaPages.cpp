/*
 * Reads and writes the canvas pages file and gives the fixed width, symbol and tooltip of each
 * device. Loading parses the text leniently into pages and two text maps, and saving builds the
 * same three members back into one object. Both work through a HostFiles narrowed to the project
 * root, and both set aside a file that does not parse as an object, so that a save does not
 * overwrite it. Failures to read, create the folder or write are swallowed, so a caller of save
 * gets no sign of them.
 */
#include "core/Brisenta/BrisentaPages.h"

#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

// Parsing runs with exceptions off: broken JSON gives a discarded value, which is no object and so
// ends as no value, just like absent text.
std::optional<Json> pagesObject(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

// All or nothing: one value that is no string empties the whole map, so {"a": "p1", "b": 3} gives
// no entries, not one.
QMap<QString, QString> pagesTextMap(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_object())
        return {};
    QMap<QString, QString> map;
    for (const auto& [name, value] : member->items()) {
        if (!value.is_string())
            return {};
        map.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    }
    return map;
}

Json pagesTextObject(const QMap<QString, QString>& map)
{
    Json object = Json::object();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        object[entry.key().toStdString()] = entry.value().toStdString();
    return object;
}

} // namespace

QString BrisentaPagesDoc::file()
{
    return BrisentaDesign::rel(QStringLiteral("_design/pages.json"));
}

BrisentaPagesDoc BrisentaPagesDoc::load(const QString& projectRoot, HostFiles& files, QString* keptAs)
{
    HostFiles host = files.below(projectRoot);
    const std::optional<QString> path = BrisentaFiles::docPath(projectRoot, file());
    std::optional<QString> text;
    try {
        // Returning here when there is no path is also what makes the later uses of *path valid.
        if (!path || !host.exists(*path))
            return {};
        text = BrisentaFiles::read(projectRoot, file(), host);
    } catch (const HostError&) {
        // Nothing was read. A rename here would follow a linked folder on the way out of the project: the next
        // save, which refuses such a folder, sets the file aside.
        return {};
    } catch (const Error&) {
        // Read as a file that does not decode: kept aside below.
    }
    const std::optional<Json> object = pagesObject(text);
    // `text` is still empty if the read threw an Error that is no HostError, so that case arrives
    // here together with text that does not parse.
    if (!object) {
        const QString aside = setAsideUnreadable(*path, QStringLiteral("canvas pages"));
        if (keptAs)
            *keptAs = aside;
        return {};
    }
    BrisentaPagesDoc doc;
    const auto pages = object->find("pages");
    // Two grades of damage: an element that is no object drops the whole list, while an object
    // lacking a string id or name is skipped alone. [{"id": "p1", "name": "A"}, {"id": "p2"}]
    // loads one page; with a 5 in place of the second element it loads none.
    if (pages != object->end() && pages->is_array()
        && std::all_of(pages->begin(), pages->end(), [](const Json& page) { return page.is_object(); })) {
        for (const Json& page : *pages) {
            const auto id = page.find("id");
            const auto name = page.find("name");
            if (id == page.end() || name == page.end() || !id->is_string() || !name->is_string())
                continue;
            doc.pages.push_back(
                { QString::fromStdString(id->get<std::string>()), QString::fromStdString(name->get<std::string>()) });
        }
    }
    doc.assign = pagesTextMap(*object, "assign");
    doc.lastHint = pagesTextMap(*object, "lastHint");
    return doc;
}

void BrisentaPagesDoc::save(const QString& projectRoot, HostFiles& files) const
{
    Json list = Json::array();
    for (const BrisentaPage& page : pages)
        list.push_back({ { "id", page.id.toStdString() }, { "name", page.name.toStdString() } });
    Json object = Json::object();
    object["pages"] = std::move(list);
    object["assign"] = pagesTextObject(assign);
    object["lastHint"] = pagesTextObject(lastHint);
    const QByteArray bytes = dumpJsonPretty(object);

    const std::optional<QString> path = BrisentaFiles::docPath(projectRoot, file());
    if (!path)
        return;
    HostFiles host = files.below(projectRoot);
    try {
        host.createDirectory(QFileInfo(*path).path(), true);
    } catch (const Error&) {
        return;
    }
    if (host.exists(*path)) {
        std::optional<QString> old;
        try {
            old = BrisentaFiles::read(projectRoot, file(), host);
        } catch (const Error&) {
        }
        // A failed read leaves `old` empty and counts as unreadable too. An empty answer means the
        // file could not be set aside, so the save stops before it would replace it.
        if (!pagesObject(old) && setAsideUnreadable(*path, QStringLiteral("canvas pages")).isEmpty())
            return;
    }
    try {
        HostWriteMode mode;
        mode.atomic = true;
        host.write(*path, bytes, mode);
    } catch (const Error&) {
    }
}

int BrisentaDevices::width(BrisentaDevice device)
{
    switch (device) {
    case BrisentaDevice::desktop:
        return 1200;
    case BrisentaDevice::tablet:
        return 768;
    case BrisentaDevice::phone:
        return 390;
    }
    // Reached only by a value outside the three enumerators, which gets the desktop width.
    return 1200;
}

QString BrisentaDevices::symbol(BrisentaDevice device)
{
    switch (device) {
    case BrisentaDevice::desktop:
        return QStringLiteral("display");
    case BrisentaDevice::tablet:
        return QStringLiteral("ipad");
    case BrisentaDevice::phone:
        return QStringLiteral("iphone");
    }
    return {};
}

// Builds on the enum's stored name, so "phone" becomes "Phone".
QString BrisentaDevices::tooltip(BrisentaDevice device)
{
    const QString raw = toString(device);
    return raw.left(1).toUpper() + raw.mid(1);
}

} // namespace mirovanti
