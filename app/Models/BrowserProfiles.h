#pragma once

#include "core/Foundation/KeptRecords.h"
#include "core/Models/TintColor.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;

// A named, tinted identity under which pages are browsed, with website data
// of its own.
struct BrowserProfile {
    QUuid id;
    QString name;
    TintColor tint = TintColor::blue;

    bool operator==(const BrowserProfile&) const = default;
};

// The browsing profiles, kept in the user defaults under "browserProfiles",
// and the current one. The list is never empty after start: a first start
// seeds the default profile, which cannot be removed. Each profile's website
// data belongs to the web registry, which erases it when told the profile
// went. Main thread.
class BrowserProfiles : public QObject {
    Q_OBJECT
public:
    static BrowserProfiles& shared();
    explicit BrowserProfiles(Defaults& defaults, QObject* parent = nullptr);

    // D3FA0175-0000-4000-A000-000000000001: the "Personal" profile of a first start.
    static const QUuid defaultProfileIdentifier;
    static const QString defaultsKey;
    // The user-defaults key a stored list that could not be read was kept
    // under; the profile menu says so once and clears it.
    QString unreadableValue;
    // The profiles that could not be read and are kept as they are, and why,
    // until the profile menu has said so.
    QString keptNotice;
    // A profile kept unread: its website data stays.
    bool isKept(const QUuid& id) const;

    const std::vector<BrowserProfile>& profiles() const { return m_profiles; }
    const QUuid& currentProfileID() const { return m_currentProfileID; }
    // Saves at once.
    void setCurrentProfileID(const QUuid& id);

    // The current profile, else the first.
    BrowserProfile current() const;
    // The profile with the id, else the default profile, else the first.
    BrowserProfile profile(const std::optional<QUuid>& id) const;
    // A profile with the trimmed name and the next tint in turn; none for a blank name.
    std::optional<BrowserProfile> addProfile(const QString& name);
    void rename(const QUuid& id, const QString& name);
    void setTint(TintColor tint, const QUuid& id);
    // Forgets the profile and asks for its website data to be erased; the
    // default profile stays. The caller closes the profile's tabs first.
    void remove(const QUuid& id);
    void save();

Q_SIGNALS:
    void profilesChanged();
    void currentProfileIDChanged();
    // A profile went: its website data is to be erased.
    void profileRemoved(const QUuid& id);

private:
    void load();
    BrowserProfile* find(const QUuid& id);

    Defaults& m_defaults;
    std::vector<BrowserProfile> m_profiles;
    // The profiles that could not be read, written back with every save.
    KeptRecords m_kept;
    QUuid m_currentProfileID;
};

} // namespace mirovanti
