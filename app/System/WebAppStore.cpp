/*
 * Keeps the web apps a person added and the ordered list of pinned sections, and stores both in
 * the user defaults. The constructor loads them: apps first, then pins, since a pin to an app
 * counts only if its record is found. Pins that are not shown wait in m_hiddenPinned and
 * unreadable records in m_keptApps; save writes both back along with the rest. pin, unpin and
 * addCustom change the lists, save and then emit changed, while setPinned does not save.
 */
#include "app/System/WebAppStore.h"

#include "app/Models/AppSettings.h"
#include "core/Foundation/Defaults.h"

#include <QDateTime>
#include <QUrl>
#include <algorithm>

namespace mirovanti {

namespace {

const QString pinnedSectionsKey = QStringLiteral("pinnedSections");
const QString customWebAppsKey = QStringLiteral("customWebApps");

// The stored texts, none unless the value is a list of texts.
std::optional<QStringList> storedTexts(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& item : value.toList()) {
        // One item that is no text rejects the whole list, and load then falls back to the default
        // pins.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << item.toString();
    }
    return texts;
}

bool contains(const std::vector<AppSection>& sections, const AppSection& section)
{
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmedOfBlanks(const QString& text)
{
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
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

// One record that cannot be read is skipped and kept as it was; a value that
// is no list at all is copied to "customWebApps.unreadable-<time>" first.
void WebAppStore::loadCustomApps()
{
    const QVariant stored = m_defaults.value(customWebAppsKey);
    if (!stored.isValid())
        return;
    std::optional<Json> list;
    QString problem = QStringLiteral("it is no list of web apps");
    if (stored.typeId() == QMetaType::QByteArray) {
        try {
            list = parseJson(stored.toByteArray());
        } catch (const DecodeError& error) {
            problem = error.message();
        }
    }
    // A value that is no byte array leaves the list unset; JSON that parses but is an object, say,
    // is caught by is_array. Both keep the first problem text.
    if (!list || !list->is_array()) {
        m_appsIncomplete = true;
        const QString aside = customWebAppsKey + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // Copied now, because the next save overwrites customWebApps with the apps known then.
        m_defaults.setValue(aside, stored);
        qWarning("Mirovanti: the web apps in the user defaults could not be read (%s); kept as %s",
            qUtf8Printable(problem), qUtf8Printable(aside));
        unreadableNotice = QStringLiteral("The web apps could not be read, so none is shown; they were kept in the "
                                          "settings as %1.")
                               .arg(aside);
        return;
    }
    const JsonDecoder decoder(*list);
    m_customApps = m_keptApps.decode<WebApp>(*list, "web app",
                                             [&](const Json& element) { return WebApp::fromJson(decoder.inner(element)); });
    // Also tells load that a pin without an app may belong to a record that could not be read.
    m_appsIncomplete = !m_keptApps.records.empty();
    if (m_appsIncomplete)
        unreadableNotice = m_keptApps.notice(QStringLiteral("web app"), QStringLiteral("web apps"),
                                             QStringLiteral("the settings"));
}

void WebAppStore::load()
{
    // Has to come first: app() below searches the apps this reads.
    loadCustomApps();
    const bool devFeatures = m_settings.devFeaturesEnabled();
    if (const std::optional<QStringList> stored = storedTexts(m_defaults.value(pinnedSectionsKey))) {
        std::vector<AppSection> parsed;
        // fromRawValue would read "design" as Work, so it is left out here, and the list is saved
        // without it further down.
        for (const QString& raw : *stored)
            if (raw != QLatin1String("design"))
                if (const std::optional<AppSection> section = AppSection::fromRawValue(raw))
                    parsed.push_back(*section);
        // A pin whose app is not found is dropped, unless some records were unreadable; then it
        // waits with the hidden ones.
        for (const AppSection& section : parsed) {
            if (section.kind != AppSection::Kind::app || app(section.appID))
                m_pinned.push_back(section);
            else if (m_appsIncomplete)
                m_hiddenPinned.push_back(section);
        }
        // Saves when a pin was dropped: of 4 parsed, 3 pinned and 0 hidden do not add up to 4. A
        // pin set aside as hidden makes 3 + 1, and that alone writes nothing.
        if (m_pinned.size() + m_hiddenPinned.size() != parsed.size() || stored->contains(QStringLiteral("design")))
            save();
        const AppSection selected = AppSection::current(m_settings);
        if (selected.kind == AppSection::Kind::app && !app(selected.appID))
            AppSection::select(AppSection::work(), m_settings);
    } else {
        m_pinned = defaultPinned();
    }
    const std::vector<AppSection> shown = visible(m_pinned, devFeatures, AppSection::webSectionsOn);
    // Pins not on offer move to the hidden list before m_pinned is overwritten. A design canvas
    // pinned without developer features thus stays in the stored list.
    for (const AppSection& section : m_pinned)
        if (!contains(shown, section))
            m_hiddenPinned.push_back(section);
    m_pinned = shown;
    // Read again, since the block above may have changed it. A selected section that is not on
    // offer gives way to Work.
    const AppSection selected = AppSection::current(m_settings);
    if (visible({ selected }, devFeatures, AppSection::webSectionsOn).empty())
        AppSection::select(AppSection::work(), m_settings);
}

void WebAppStore::save()
{
    QStringList raw;
    // Shown pins go first, so a hidden one that returns at a later load comes after them.
    for (const std::vector<AppSection>* list : { &m_pinned, &m_hiddenPinned })
        for (const AppSection& section : *list)
            raw << section.rawValue();
    m_defaults.setValue(pinnedSectionsKey, raw);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const WebApp& app : m_customApps)
        list.push_back(app.toJson());
    // Records that could not be read go back into the list, after the readable ones.
    for (const Json& record : m_keptApps.records)
        list.push_back(nlohmann::ordered_json(record));
    // loadCustomApps accepts the list as a byte array only.
    m_defaults.setValue(customWebAppsKey, QByteArray::fromStdString(list.dump()));
}

std::vector<AppSection> WebAppStore::visible(const std::vector<AppSection>& sections, bool devFeatures,
    bool browserAndStorage)
{
    std::vector<AppSection> kept;
    for (const AppSection& section : sections) {
        switch (section.kind) {
        case AppSection::Kind::work:
            kept.push_back(section);
            break;
        case AppSection::Kind::brisenta:
            if (devFeatures)
                kept.push_back(section);
            break;
        case AppSection::Kind::browser:
        case AppSection::Kind::storage:
        case AppSection::Kind::app:
            if (browserAndStorage)
                kept.push_back(section);
            break;
        }
    }
    return kept;
}

std::vector<WebApp> WebAppStore::pinnedApps() const
{
    std::vector<WebApp> apps;
    for (const AppSection& section : m_pinned)
        if (section.kind == AppSection::Kind::app)
            if (const std::optional<WebApp> found = app(section.appID))
                apps.push_back(*found);
    return apps;
}

std::optional<WebApp> WebAppStore::app(const QUuid& id) const
{
    for (const WebApp& app : m_customApps)
        if (app.id == id)
            return app;
    return std::nullopt;
}

std::vector<AppSection> WebAppStore::available() const
{
    std::vector<AppSection> sections { AppSection::work(), AppSection::brisenta() };
    for (const WebApp& app : m_customApps)
        sections.push_back(AppSection::webApp(app.id));
    return visible(sections, m_settings.devFeaturesEnabled(), AppSection::webSectionsOn);
}

void WebAppStore::pin(const AppSection& section)
{
    // Developer features are not asked: the design canvas can be pinned without them.
    if (contains(m_pinned, section) || visible({ section }, true, AppSection::webSectionsOn).empty())
        return;
    m_pinned.push_back(section);
    // Stored and announced before the callback, so sectionPinned finds the new list in place.
    save();
    Q_EMIT changed();
    if (sectionPinned)
        sectionPinned(section);
}

void WebAppStore::unpin(const AppSection& section)
{
    // Only the pin goes; the app's record stays, so available() still offers it.
    std::erase(m_pinned, section);
    save();
    Q_EMIT changed();
    if (sectionUnpinned)
        sectionUnpinned(section);
    // Comes after the erase, so front() cannot be the section just unpinned.
    if (AppSection::current(m_settings) == section)
        AppSection::select(m_pinned.empty() ? AppSection::work() : m_pinned.front(), m_settings);
}

std::optional<WebApp> WebAppStore::addCustom(const QString& name, const QString& address)
{
    QString stored = trimmedOfBlanks(address);
    if (stored.isEmpty())
        return std::nullopt;
    // A scheme given is kept; only a text without "://" gets https.
    if (!stored.contains(QLatin1String("://")))
        stored.prepend(QStringLiteral("https://"));
    const QUrl url(stored, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString trimmedName = trimmedOfBlanks(name);
    WebApp app { QUuid::createUuid(), trimmedName.isEmpty() ? url.host() : trimmedName, stored, TintColor::gray };
    m_customApps.push_back(app);
    // Pinned directly: a new id cannot be there already, and sectionPinned is not called.
    m_pinned.push_back(AppSection::webApp(app.id));
    save();
    Q_EMIT changed();
    return app;
}

void WebAppStore::setPinned(std::vector<WebApp> apps)
{
    // The other sections keep their order and come before the apps. The ids are read before the
    // list is moved from, and the defaults stay as they are until the next save.
    std::erase_if(m_pinned, [](const AppSection& section) { return section.kind == AppSection::Kind::app; });
    for (const WebApp& app : apps)
        m_pinned.push_back(AppSection::webApp(app.id));
    m_customApps = std::move(apps);
    Q_EMIT changed();
}

} // namespace mirovanti
