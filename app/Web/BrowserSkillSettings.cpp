/*
 * Loads the switched-off slugs once at construction and writes the whole set back on each switch;
 * the set in memory is what readers see.
 */
#include "app/Web/BrowserSkillSettings.h"

#include "app/Models/EngineProfiles.h"
#include "core/Foundation/Defaults.h"

#include <QStringList>
#include <algorithm>

namespace mirovanti {

BrowserSkillSettings& BrowserSkillSettings::shared()
{
    static BrowserSkillSettings settings(Defaults::standard());
    return settings;
}

BrowserSkillSettings::BrowserSkillSettings(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const QString stored = defaults.storedString(key).value_or(QString());
    // Skipping empty parts makes an absent or empty setting give an empty set, not one with an
    // empty slug.
    for (const QString& slug : stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_disabled.insert(slug);
}

void BrowserSkillSettings::setEnabled(bool enabled, const QString& slug)
{
    if (enabled)
        m_disabled.remove(slug);
    else
        m_disabled.insert(slug);
    // Listeners run before the defaults are written, so they should read `disabled()`.
    Q_EMIT disabledChanged();
    QStringList slugs(m_disabled.begin(), m_disabled.end());
    // `QSet` has no fixed order; sorting keeps the stored text equal for equal sets.
    std::sort(slugs.begin(), slugs.end());
    m_defaults.setValue(key, slugs.join(QLatin1Char('\n')));
}

QString BrowserSkillSettings::account(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    return EngineProfileStore::of(provider).profile(profileID).name;
}

} // namespace mirovanti
