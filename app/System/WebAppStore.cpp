#include "app/System/WebAppStore.h"

#include "app/Models/AppSettings.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <algorithm>

namespace mirovanti {

namespace {

const QString pinnedSectionsKey = QStringLiteral("pinnedSections");
const QString customWebAppsKey = QStringLiteral("customWebApps");

// A record without "id" gets a new one and without "tint" gray; one without
// a name or address, or with an id or tint that reads as nothing, fails.
WebApp decodeWebApp(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decodeIfPresent<QUuid>("id").value_or(QUuid::createUuid()), keyed.decode<QString>("name"),
        keyed.decode<QString>("address"), keyed.decode<TintColor>("tint", TintColor::gray) };
}

nlohmann::ordered_json encodeWebApp(const WebApp& app)
{
    return { { "id", uuidText(app.id).toStdString() }, { "name", app.name.toStdString() },
        { "address", app.address.toStdString() }, { "tint", toString(app.tint).toStdString() } };
}

// The stored texts, none unless the value is a list of texts.
std::optional<QStringList> storedTexts(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << item.toString();
    }
    return texts;
}

} // namespace

WebAppStore& WebAppStore::shared()
{
    static WebAppStore store(Defaults::standard(), AppSettings::shared());
    return store;
}

WebAppStore::WebAppStore(Defaults& defaults, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_settings(settings)
{
    load();
}

// Undecodable apps are kept aside under "customWebApps.unreadable-<time>"
// before anything can save over them; the run starts without apps.
void WebAppStore::load()
{
    const QVariant storedApps = m_defaults.value(customWebAppsKey);
    if (storedApps.typeId() == QMetaType::QByteArray) {
        try {
            const Json json = parseJson(storedApps.toByteArray());
            const JsonDecoder list(json);
            if (!list.json().is_array())
                list.typeMismatch("Array");
            for (std::size_t i = 0; i < list.json().size(); ++i)
                m_apps.push_back(decodeWebApp(list.element(i)));
        } catch (const DecodeError& error) {
            m_apps.clear();
            const QString aside = customWebAppsKey + QStringLiteral(".unreadable-")
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            m_defaults.setValue(aside, storedApps);
            qWarning("Mirovanti: the web apps in the user defaults could not be read (%s); kept as %s", error.what(),
                qUtf8Printable(aside));
        }
    }
    const std::optional<QStringList> stored = storedTexts(m_defaults.value(pinnedSectionsKey));
    if (!stored) {
        m_sections = AppSection::fixed();
        return;
    }
    std::vector<AppSection> parsed;
    for (const QString& raw : *stored)
        if (raw != QLatin1String("design"))
            if (const std::optional<AppSection> section = AppSection::fromRawValue(raw))
                parsed.push_back(*section);
    for (const AppSection& section : parsed)
        if (section.kind != AppSection::Kind::app || app(section.appID))
            m_sections.push_back(section);
    if (m_sections != parsed || stored->contains(QStringLiteral("design")))
        save();
    const AppSection selected = AppSection::current(m_settings);
    if (selected.kind == AppSection::Kind::app && !app(selected.appID))
        AppSection::select(AppSection::work(), m_settings);
}

void WebAppStore::save()
{
    QStringList raw;
    for (const AppSection& section : m_sections)
        raw << section.rawValue();
    m_defaults.setValue(pinnedSectionsKey, raw);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const WebApp& app : m_apps)
        list.push_back(encodeWebApp(app));
    m_defaults.setValue(customWebAppsKey, QByteArray::fromStdString(list.dump()));
}

std::vector<WebApp> WebAppStore::pinned() const
{
    std::vector<WebApp> apps;
    for (const AppSection& section : m_sections)
        if (section.kind == AppSection::Kind::app)
            if (const std::optional<WebApp> found = app(section.appID))
                apps.push_back(*found);
    return apps;
}

void WebAppStore::setPinned(std::vector<WebApp> apps)
{
    std::erase_if(m_sections, [](const AppSection& section) { return section.kind == AppSection::Kind::app; });
    for (const WebApp& app : apps)
        m_sections.push_back(AppSection::webApp(app.id));
    m_apps = std::move(apps);
    Q_EMIT changed();
}

std::optional<WebApp> WebAppStore::app(const QUuid& id) const
{
    for (const WebApp& app : m_apps)
        if (app.id == id)
            return app;
    return std::nullopt;
}

void WebAppStore::pin(const AppSection& section)
{
    if (std::find(m_sections.begin(), m_sections.end(), section) != m_sections.end())
        return;
    m_sections.push_back(section);
    save();
    Q_EMIT changed();
    if (sectionPinned)
        sectionPinned(section);
}

void WebAppStore::unpin(const AppSection& section)
{
    std::erase(m_sections, section);
    save();
    Q_EMIT changed();
    if (sectionUnpinned)
        sectionUnpinned(section);
    if (AppSection::current(m_settings) == section)
        AppSection::select(m_sections.empty() ? AppSection::work() : m_sections.front(), m_settings);
}

} // namespace mirovanti
