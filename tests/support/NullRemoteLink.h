#pragma once

#include "Harness/HarnessSession.h"
#include "Host/RemoteSessionLink.h"

namespace mirovanti::test {

// A host session that takes every call and does nothing; a test overrides
// what it watches.
class NullRemoteLink : public RemoteSessionLink {
public:
    HarnessProvider engine() const override { return HarnessProvider::claude; }
    void say(HarnessSession&, const QString&, bool, bool) override {}
    void stop(HarnessSession&) override {}
    void cancelQueued(HarnessSession&, const EngineTurn&, bool) override {}
    void resolve(HarnessSession&, const QUuid&, bool) override {}
    void drain(HarnessSession&) override {}
    QFuture<void> integrate(HarnessSession&) override { return QtFuture::makeReadyFuture(); }
    void rename(HarnessSession&, const QString&) override {}
    void close(HarnessSession&) override {}
    QFuture<bool> answer(HarnessSession&, const QString&, const QMap<QString, QString>&) override
    {
        return QtFuture::makeReadyFuture(true);
    }
    bool created() const override { return false; }
    std::optional<std::optional<QString>> profile() const override { return std::nullopt; }
    void setProfile(const std::optional<QString>&) override {}
    std::optional<QString> designProfile(const HarnessSession&) const override { return std::nullopt; }
    bool designHostUpdateRequired(const HarnessSession&) const override { return false; }
    std::optional<Project> currentProject() const override { return std::nullopt; }
    std::optional<QStringList> capabilities() const override { return std::nullopt; }
};

} // namespace mirovanti::test
