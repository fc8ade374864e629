#include "core/Design/DesignTemplates.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignResources.h"
#include "core/Foundation/Json.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <tuple>

namespace mirovanti::DesignTemplates {

namespace {

std::optional<DesignTemplate> readTemplateRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        const Json json = parseJson(file.readAll());
        const KeyedDecoder record = JsonDecoder(json).keyed();
        const std::optional<DesignDevice> device = DesignDevice::fromRawValue(record.decode<QString>("device"));
        if (!device)
            return std::nullopt;
        return DesignTemplate { record.decode<QString>("id"), record.decode<QString>("type"),
                                record.decode<QString>("title"), *device };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

Failure Failure::unknown(const QString& id)
{
    QStringList ids;
    for (const DesignTemplate& known : all())
        ids << known.id;
    return Failure(QStringLiteral("No template ") + id + QStringLiteral(" — templates: ") + ids.join(QStringLiteral(", ")));
}

std::optional<QString>& directory()
{
    static std::optional<QString> folder = DesignResources::directory(QStringLiteral("DesignTemplates"));
    return folder;
}

std::vector<DesignTemplate> all()
{
    std::vector<DesignTemplate> out;
    if (!directory())
        return out;
    const QDir::Filters entries = QDir::Dirs | QDir::NoDotAndDotDot;
    for (const QString& type : QDir(*directory()).entryList(entries, QDir::Name))
        for (const QString& id : QDir(*directory() + QLatin1Char('/') + type).entryList(entries, QDir::Name))
            if (auto record = readTemplateRecord(*directory() + QLatin1Char('/') + type + QLatin1Char('/') + id
                                                 + QStringLiteral("/template.json")))
                out.push_back(std::move(*record));
    std::sort(out.begin(), out.end(), [](const DesignTemplate& a, const DesignTemplate& b) {
        return std::tie(a.type, a.id) < std::tie(b.type, b.id);
    });
    return out;
}

std::optional<DesignTemplate> templateFor(const QString& id)
{
    for (DesignTemplate& known : all())
        if (known.id == id)
            return std::move(known);
    return std::nullopt;
}

QString apply(const QString& id, const QString& root)
{
    const std::optional<DesignTemplate> found = templateFor(id);
    if (!found)
        throw Failure::unknown(id);
    // The page is looked up by the record's own type and id.
    QString page = DesignFiles(*directory()).readText(found->type + QLatin1Char('/') + found->id + QStringLiteral("/page.tsx"));
    if (found->device == DesignDevice::phone && DesignPages::declaredDevice(page) != DesignDevice::phone)
        page.prepend(QStringLiteral("// @device: mobile\n"));
    const DesignFiles design(root);
    QString path = QStringLiteral("artboards/") + id + QStringLiteral(".tsx");
    for (int n = 2; design.exists(path); ++n)
        path = QStringLiteral("artboards/%1-%2.tsx").arg(id).arg(n);
    design.writeText(page, path);
    std::vector<DesignPage> pages = DesignPages::read(root);
    std::erase_if(pages, [&](const DesignPage& listed) { return listed.artboard == path; });
    pages.push_back({ found->title, path, found->device });
    DesignPages::write(pages, root);
    return path;
}

} // namespace mirovanti::DesignTemplates
