#pragma once

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"

namespace mirovanti::test {

// A host session whose host calls do nothing; a test overrides what it
// watches and sets the fields the host would report.
class NullRemoteLink : public RemoteSessionLink {
public:
    explicit NullRemoteLink(Project project = {})
        : RemoteSessionLink(std::move(project), nullptr, false)
    {
    }
    bool say(HarnessSession&, const QString&, bool, bool) override { return true; }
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
};

} // namespace mirovanti::test
