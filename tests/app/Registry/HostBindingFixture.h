#pragma once

// A connected host's binding against the fake daemon over loopback, with
// the host's projects given by the test. The binding counts its project
// discoveries, which find nothing new.

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Workspaces/RemoteDesignSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/HostdEvents.h"
#include "core/Host/HostdRoute.h"

#include <memory>

namespace mirovanti::test {

class CountingBinding : public RemoteSessionBinding {
public:
    int discoveries = 0;

protected:
    QFuture<std::vector<Project>> discoverProjects() override
    {
        ++discoveries;
        return RemoteSessionBinding::discoverProjects();
    }
};

class HostBindingFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        // As the app does before any host connects.
        RemoteDesignSession::installAdoption();
        host = std::make_unique<ConnectedHost>();
        HostRegistry::shared().sessionBindings.insert(host->hostID, &binding);
        prepare(binding);
        binding.active = true;
        hostProjects = {project};
    }
    void TearDown() override
    {
        HostRegistry::shared().sessionBindings.remove(host->hostID);
        RegistryFixture::TearDown();
        host.reset();
    }

    // A binding of the test's host with the test's projects, not started.
    void prepare(RemoteSessionBinding& made)
    {
        made.hostID = host->hostID;
        made.client = host->client;
        made.projects = [this] { return hostProjects; };
    }

    // A conversation the host has, registered in the project.
    HarnessSession& hostMirror(const Project& of, const QUuid& id = QUuid::createUuid())
    {
        auto link = std::make_shared<RemoteSessionLink>(of, &binding, true);
        return HarnessSession::insertRemote(std::make_unique<HarnessSession>(id, of, std::nullopt, link, std::nullopt),
                                            false);
    }
    HarnessSession& hostMirror() { return hostMirror(project); }

    // The event, applied to the end of its follow-up work.
    void deliver(const QString& name, const QByteArray& data)
    {
        QFuture<void> applied = binding.receive(HostdEvent {std::nullopt, name, data});
        ASSERT_TRUE(waitUntil([&] { return applied.isFinished(); })) << qPrintable(name);
    }
    static QByteArray conversationData(const HarnessSession& mirror, const std::string& extra = {})
    {
        return QByteArray::fromStdString(R"({"conversation":")" + uuidText(mirror.id).toStdString() + "\""
                                         + (extra.empty() ? "" : "," + extra) + "}");
    }

    static QString sessionsTarget(const Project& of) { return HostdRoutes::sessions(of.id).target(); }
    static QString itemsTarget(const HarnessSession& mirror)
    {
        return HostdRoutes::items(mirror.id, std::nullopt, 200).target();
    }
    int requests(const QString& target) const { return int(host->daemon.requestsFor(target).size()); }
    // A host session object of the conversation with this id.
    static Json listed(const QUuid& id, const std::string& extra = {})
    {
        return Json::parse(R"({"conversation":")" + uuidText(id).toStdString() + "\""
                           + (extra.empty() ? "" : "," + extra) + "}");
    }
    static QStringList texts(const HarnessSession& mirror)
    {
        QStringList out;
        for (const HarnessItem& row : mirror.items())
            out << row.id() + ":" + row.text();
        return out;
    }
    static QByteArray page(const std::string& items, const std::string& extra = {})
    {
        return QByteArray::fromStdString(R"({"items":)" + items + (extra.empty() ? "" : "," + extra) + "}");
    }

    Project project = serverProject();
    std::vector<Project> hostProjects;
    std::unique_ptr<ConnectedHost> host;
    CountingBinding binding;
};

} // namespace mirovanti::test
