#pragma once

#include "Foundation/Environment.h"
#include "Harness/HarnessProvider.h"
#include "Models/TintColor.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;
class JsonDecoder;

// One account of an engine: a name, a tint and the engine's home folder.
struct EngineProfile {
    QUuid id = QUuid::createUuid();
    QString name;
    TintColor tint = TintColor::blue;
    QString configDirectory; // as entered; empty for the Default profile

    // The folder trimmed of spaces and tabs, "~" expanded; none when blank.
    std::optional<QString> resolvedDirectory() const;

    bool operator==(const EngineProfile&) const = default;
};

// The accounts of one engine, kept in the user defaults. Callers keep only
// profile ids and look them up each time, so a removed or unknown id falls
// back to the Default profile, which stands for the engine's shared home.
class EngineProfileStore {
public:
    // The shared store of an engine's accounts.
    static EngineProfileStore& of(HarnessProvider provider);

    const std::vector<EngineProfile>& profiles() const { return m_profiles; }
    // The fixed identifier of the engine's Default profile.
    QUuid defaultProfileID() const { return m_traits.defaultID; }
    // The profile with that id; else the Default profile; else the first.
    EngineProfile profile(const std::optional<QUuid>& id) const;
    // The variables selecting the profile in a child process (the home is
    // prepared first); none for a profile without a home.
    Environment environment(const std::optional<QUuid>& id) const;
    // Puts the profile into a child environment, replacing what is there.
    void apply(const std::optional<QUuid>& id, Environment& environment) const;

protected:
    struct Traits {
        QString defaultsKey;
        QUuid defaultID;
        TintColor fallbackTint;
        QString variable;                         // names the home in a child environment
        QStringList clearedForDefault;            // removed by a launch without a home
        std::function<void(const QString&)> prepare; // readies a home before a launch
    };
    EngineProfileStore(Traits traits, Defaults& defaults);

private:
    EngineProfile decodeProfile(const JsonDecoder& decoder) const;
    bool load();
    void save() const;

    Traits m_traits;
    Defaults& m_defaults;
    std::vector<EngineProfile> m_profiles;
};

// Claude Code accounts: CLAUDE_CONFIG_DIR names the home.
class ClaudeProfiles : public EngineProfileStore {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"C1ADE000-0000-4000-A000-000000000001");
    static ClaudeProfiles& shared();
    explicit ClaudeProfiles(Defaults& defaults);
};

// Codex accounts: CODEX_HOME names the home, which starts with a copy of the
// shared home's config.toml.
class CodexProfiles : public EngineProfileStore {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"C0DE0000-0000-4000-A000-000000000001");
    static CodexProfiles& shared();
    explicit CodexProfiles(Defaults& defaults);
    static void prepareDirectory(const QString& folder);
};

// agy accounts: agy runs with HOME set to the profile's home, which links the
// person's tool configuration and dotfiles from the real home.
class GeminiProfiles : public EngineProfileStore {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"6E310000-0000-4000-A000-000000000001");
    static GeminiProfiles& shared();
    explicit GeminiProfiles(Defaults& defaults);
    static void prepareDirectory(const QString& home);
};

} // namespace mirovanti
