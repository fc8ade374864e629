// A server project's design panel follows its host: opened while the host is
// away it says so, and once the host connects it shows the server's design
// from its mirror.

#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Design/DesignWorkspaceServices.h"
#include "app/Harness/Remote/RemoteDesignActions.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Views/DesignPanel/HarnessDesignPanel.h"
#include "core/Design/DesignMetadata.h"
#include "core/Host/HostError.h"
#include "tests/support/FakeRemoteHost.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

namespace mirovanti::test {

// Opens a design panel while the project's host is away, then connects the host and waits for the
// panel to move from an error to the mirrored design. The fixture writes a small design into a
// temporary folder that a fake remote host serves as the project's files. The test hands that host
// to the registry only when it connects, and only then can the panel reach the design.
class ServerDesignPanel : public SessionPaneFixture {
protected:
    void SetUp() override
    {
        SessionPaneFixture::SetUp();
        // Saved before install() so that TearDown can put back the factory that was there.
        savedFactory = DesignWorkspaceServiceFactory::remoteFactory();
        RemoteDesignActions::install();
        remote.id = QUuid::createUuid();
        remote.name = QStringLiteral("billing");
        remote.path = QStringLiteral("/srv/billing");
        remote.hostID = hostID;
        store.setProjects({ remote });
        project = remote;
        HostRegistry::shared().hosts = { HostRecord { hostID, "Lab", "lab.internal", "dev" } };
        server->offersWatches = true;

        design.id = QUuid::createUuid();
        design.name = QStringLiteral("landing");
        design.created = design.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        put(QStringLiteral("design.json"), design.encoded());
        put(QStringLiteral("artboards/home.tsx"), "export default () => <main />;\n");
        // The design's one conversation on the server, as the mirror finds it.
        put(QStringLiteral("sessions/index.json"),
            QStringLiteral(R"({"remoteSessions":["%1"]})").arg(uuidText(QUuid::createUuid())).toUtf8());
    }
    void TearDown() override
    {
        SessionPaneFixture::TearDown();
        DesignWorkspaceServiceFactory::remoteFactory() = savedFactory;
        // The test gave the registry the fake host, whose files lie in this fixture's temporary
        // folder, so the connection is ended before the records go.
        HostRegistry::shared().setConnection(hostID, { HostConnectionState::Kind::disconnected, {} });
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
    }

    void put(const QString& relative, const QByteArray& bytes)
    {
        // Translates a path on the server into the temporary folder. The folders are made first
        // because opening a file does not create them.
        const QString path = server->local(remote.path + QStringLiteral("/.mirovanti/design/landing/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The pane's design panel on screen.
    static HarnessDesignPanel* shownPanel(HarnessPaneView& view)
    {
        // Passes over hidden panels and panels without a picker, so null means that no usable
        // panel is on screen yet.
        for (HarnessDesignPanel* panel : view.findChildren<HarnessDesignPanel*>())
            if (panel->isVisible() && panel->picker())
                return panel;
        return nullptr;
    }

    const QString hostID = QStringLiteral("lab-panel");
    Project remote;
    DesignMetadata design;
    QTemporaryDir serverFolder;
    // Members are initialised in declaration order, so hostID and serverFolder have to stay above
    // this one. The canonical path resolves symbolic links, which temporary folders can lie
    // behind.
    std::shared_ptr<FakeRemoteHost> server
        = std::make_shared<FakeRemoteHost>(hostID, QDir(serverFolder.path()).canonicalPath());
    std::optional<DesignWorkspaceServiceFactory::Make> savedFactory;
};

TEST_F(ServerDesignPanel, APanelOpenedWhileTheHostIsAwayShowsTheDesignOnceTheHostConnects)
{
    HarnessPaneView& view = pane({ 1500, 800 });
    HarnessPanels::shared().open(HarnessPanels::Panel::design, current().id);
    HarnessDesignPanel* away = nullptr;
    // The panel is looked up on each poll, and the error is awaited because it may appear after
    // the panel does.
    ASSERT_TRUE(waitUntil([&] { return (away = shownPanel(view)) && away->error(); }));
    EXPECT_EQ(*away->error(), HostError::notConnected().message());

    HostRegistry::shared().setConnection(hostID, { HostConnectionState::Kind::connected, {} }, server);
    const WorkDesignContext context(
        remote.id, hostID, remote.path, design.id, remote.path + QStringLiteral("/.mirovanti/design/landing"));
    // Asks for the mirror of the same design and host to learn which local folder the panel should
    // preview.
    const QString mirror = RemoteDesignMirror::mirror(context, server).root();
    HarnessDesignPanel* live = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Searched for again, since the panel found earlier may no longer be the one on screen.
        live = shownPanel(view);
        return live && live->previewRoot() == mirror;
    })) << (live && live->error() ? live->error()->toStdString() : std::string("no error"));
    EXPECT_FALSE(live->error());
    EXPECT_EQ(live->picker()->currentText(), QStringLiteral("landing"));
    // The artboard must exist as a file in the local mirror, not only on the server.
    EXPECT_TRUE(QFileInfo(mirror + QStringLiteral("/artboards/home.tsx")).isFile());
}

} // namespace mirovanti::test
