#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

class Defaults;

// The browser agent's skills that are switched off, by slug (a project and a
// global skill of one slug switch together), kept in the user defaults as the
// sorted slugs on lines of their own; and the account label its views show.
class BrowserSkillSettings : public QObject {
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("browserAgentDisabledSkills");
    // Posted with a conversation's id: that conversation's composer opens its skills panel.
    static inline const QString openSkillsNotification = QStringLiteral("Mirovanti.browserAgentOpenSkills");

    // The settings on the standard user defaults.
    static BrowserSkillSettings& shared();
    explicit BrowserSkillSettings(Defaults& defaults, QObject* parent = nullptr);

    const QSet<QString>& disabled() const { return m_disabled; }
    bool isEnabled(const QString& slug) const { return !m_disabled.contains(slug); }
    // Writes the set at once.
    void setEnabled(bool enabled, const QString& slug);

    // The name of the engine account profile; the Default profile's for an
    // absent or removed id.
    static QString account(HarnessProvider provider, const std::optional<QUuid>& profileID);

Q_SIGNALS:
    void disabledChanged();

private:
    Defaults& m_defaults;
    QSet<QString> m_disabled;
};

} // namespace mirovanti
