/*
 * Answers queries from public fields, apart from a fixed engine and an absent capability list, so
 * code that reads a session link can be tested with no host behind it. Commands are ignored except
 * setProfile(), which writes the field that profile() reads back. Nothing is cached, so a test may
 * change a field at any moment.
 */
#pragma once

// The tie of a mirror conversation to its session on a host, for tests: it
// reports what the test sets and does nothing it is asked to.

#include "Host/RemoteSessionLink.h"

namespace mirovanti::test {

class ScriptedRemoteLink : public RemoteSessionLink {
public:
    HarnessProvider engine() const override { return HarnessProvider::claude; }
    void say(HarnessSession&, const QString&, bool, bool) override { }
    void stop(HarnessSession&) override { }
    void cancelQueued(HarnessSession&, const EngineTurn&, bool) override { }
    void resolve(HarnessSession&, const QUuid&, bool) override { }
    void drain(HarnessSession&) override { }
    // Already finished, so a caller that waits for it goes on at once.
    QFuture<void> integrate(HarnessSession&) override { return QtFuture::makeReadyFuture(); }
    void rename(HarnessSession&, const QString&) override { }
    void close(HarnessSession&) override { }
    bool created() const override { return isCreated; }
    std::optional<std::optional<QString>> profile() const override { return hostProfile; }
    // Always leaves a reported account, even for nullopt, which then means the host's default.
    void setProfile(const std::optional<QString>& profile) override { hostProfile = profile; }
    std::optional<QString> designProfile(const HarnessSession&) const override { return wantedName; }
    bool designHostUpdateRequired(const HarnessSession&) const override { return tooOld; }
    std::optional<Project> currentProject() const override { return project; }
    std::optional<QStringList> capabilities() const override { return std::nullopt; }

    bool isCreated = true;
    std::optional<std::optional<QString>> hostProfile;
    std::optional<QString> wantedName;
    bool tooOld = false;
    std::optional<Project> project;
};

} // namespace mirovanti::test
