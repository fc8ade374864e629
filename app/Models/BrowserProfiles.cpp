#include "app/Models/BrowserProfiles.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <algorithm>

namespace mirovanti {

const QUuid BrowserProfiles::defaultProfileIdentifier = QUuid(QStringLiteral("D3FA0175-0000-4000-A000-000000000001"));
const QString BrowserProfiles::defaultsKey = QStringLiteral("browserProfiles");

BrowserProfiles& BrowserProfiles::shared()
{
    static BrowserProfiles profiles(Defaults::standard());
    return profiles;
}

BrowserProfiles::BrowserProfiles(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_currentProfileID(defaultProfileIdentifier)
{
    load();
    if (m_profiles.empty()) {
        m_profiles.push_back({defaultProfileIdentifier, QStringLiteral("Personal"), TintColor::blue});
        save();
    }
}

namespace {

BrowserProfile decodeBrowserProfile(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QUuid>("id"), keyed.decode<QString>("name"), keyed.decode<TintColor>("tint")};
}

Json storedBrowserProfile(const BrowserProfile& profile)
{
    return {{"id", profile.id}, {"name", profile.name}, {"tint", profile.tint}};
}

} // namespace

// A value that cannot be read at all is kept aside under
// "<key>.unreadable-<time>" before the seeded list replaces it; one profile
// of it that cannot be read stays in the list as it is, and its website
// data with it.
void BrowserProfiles::load()
{
    const QVariant stored = m_defaults.value(defaultsKey);
    if (!stored.isValid())
        return;
    std::vector<BrowserProfile> profiles;
    std::optional<QUuid> current;
    try {
        const Json root = parseJson(stored.toByteArray());
        const KeyedDecoder payload = JsonDecoder(root).keyed();
        const JsonDecoder list = payload.at("profiles");
        if (!list.json().is_array())
            list.typeMismatch("Array");
        current = payload.decodeIfPresent<QUuid>("current");
        profiles = m_kept.decode<BrowserProfile>(
            list.json(), "a browsing profile",
            [&](const Json& element) { return decodeBrowserProfile(list.inner(element)); }, storedBrowserProfile);
    } catch (const DecodeError& error) {
        qWarning("Mirovanti: %s", error.what());
        const QString aside = defaultsKey + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        m_defaults.setValue(aside, stored);
        unreadableValue = aside;
        qWarning("Mirovanti: the browsing profiles in the user defaults were kept as %s", qUtf8Printable(aside));
        return;
    }
    keptNotice = m_kept.notice(QStringLiteral("browsing profile"), QStringLiteral("browsing profiles"),
                               QStringLiteral("the settings"));
    m_profiles = std::move(profiles);
    setCurrentProfileID(current.value_or(defaultProfileIdentifier));
}

void BrowserProfiles::save()
{
    Json list = Json::array();
    for (const BrowserProfile& profile : m_profiles)
        list.push_back(m_kept.written(storedBrowserProfile(profile)));
    m_defaults.setValue(defaultsKey, dumpJson(Json {{"profiles", m_kept.appendedTo(std::move(list))},
                                                    {"current", m_currentProfileID}}));
}

bool BrowserProfiles::isKept(const QUuid& id) const
{
    return m_kept.ids().contains(uuidText(id), Qt::CaseInsensitive);
}

void BrowserProfiles::setCurrentProfileID(const QUuid& id)
{
    const bool changed = id != m_currentProfileID;
    m_currentProfileID = id;
    save();
    if (changed)
        Q_EMIT currentProfileIDChanged();
}

BrowserProfile* BrowserProfiles::find(const QUuid& id)
{
    const auto it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto& p) { return p.id == id; });
    return it == m_profiles.end() ? nullptr : &*it;
}

BrowserProfile BrowserProfiles::current() const
{
    const auto it = std::find_if(
        m_profiles.begin(), m_profiles.end(), [&](const auto& p) { return p.id == m_currentProfileID; });
    if (it != m_profiles.end())
        return *it;
    return m_profiles.empty() ? profile(std::nullopt) : m_profiles.front();
}

BrowserProfile BrowserProfiles::profile(const std::optional<QUuid>& id) const
{
    const auto withID = [&](const QUuid& wanted) {
        return std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto& p) { return p.id == wanted; });
    };
    if (id)
        if (const auto it = withID(*id); it != m_profiles.end())
            return *it;
    if (const auto it = withID(defaultProfileIdentifier); it != m_profiles.end())
        return *it;
    // Never empty after start; a list saved without the default whose
    // profiles were all removed gives the default profile's record.
    return m_profiles.empty() ? BrowserProfile {defaultProfileIdentifier, QStringLiteral("Personal"), TintColor::blue}
                              : m_profiles.front();
}

std::optional<BrowserProfile> BrowserProfiles::addProfile(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto& tints = EnumNames<TintColor>::table;
    const BrowserProfile profile {QUuid::createUuid(), trimmed,
                                  tints[m_profiles.size() % std::size(tints)].first};
    m_profiles.push_back(profile);
    save();
    Q_EMIT profilesChanged();
    return profile;
}

void BrowserProfiles::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    BrowserProfile* profile = trimmed.isEmpty() ? nullptr : find(id);
    if (!profile)
        return;
    profile->name = trimmed;
    save();
    Q_EMIT profilesChanged();
}

void BrowserProfiles::setTint(TintColor tint, const QUuid& id)
{
    BrowserProfile* profile = find(id);
    if (!profile)
        return;
    profile->tint = tint;
    save();
    Q_EMIT profilesChanged();
}

void BrowserProfiles::remove(const QUuid& id)
{
    if (id == defaultProfileIdentifier)
        return;
    std::erase_if(m_profiles, [&](const BrowserProfile& profile) { return profile.id == id; });
    Q_EMIT profileRemoved(id);
    if (m_currentProfileID == id)
        setCurrentProfileID(defaultProfileIdentifier);
    save();
    Q_EMIT profilesChanged();
}

} // namespace mirovanti
