// A design in a project on a server, in the built program: the host is
// reached through ssh, the session pane's Design card shows the design live
// from its local mirror, and the Work project's Design tab lists it from the
// server's catalog and opens its studio on the mirror. Pictured light and dark.
// A design chat the server lists reaches its workspace before the Design tab ever opens, even when
// the list comes while the host is still being brought up.

#include "tests/app/EndToEnd/ServerProjectFixture.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/HostdFolder.h"

#include "app/Host/RemoteDesignMirror.h"
#include "core/Host/HostdRoute.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RemoteDesignEndToEnd : public test::ServerProjectFixture {
protected:
    // The project "atlas" at /srv/atlas on the server, whose files the daemon serves from a folder of the
    // home; it holds the design "landing" of one artboard all in one colour.
    void seedServerDesign()
    {
        daemon.capabilities(QStringList {});
        daemon.greetEvents();
        ASSERT_NO_FATAL_FAILURE(
            seedServerProject(22, daemon.address().port(), QStringLiteral("atlas"), QStringLiteral("/srv/atlas")));
        daemon.answer(HostdRoutes::sessions(serverProject.id), { { 200, "[]" } });
        daemon.unscripted = [](const HttpRequest& request) -> std::optional<test::FakeHostDaemon::Answer> {
            if (request.method == QLatin1String("PUT") && request.target.startsWith(QLatin1String("/projects/")))
                return test::FakeHostDaemon::Answer { 200, "{}" };
            return std::nullopt;
        };
        files = std::make_unique<test::HostdFolder>(
            daemon, QDir(home.path()).canonicalPath() + QStringLiteral("/serverfs"));
        const QString design = files->local(designRoot);
        ASSERT_TRUE(QDir().mkpath(design + QStringLiteral("/artboards")));
        write(design + QStringLiteral("/design.json"),
            QStringLiteral(
                R"({"created":"2025-02-01T00:00:00Z","device":"desktop","id":"%1","name":"landing","updated":"2025-02-01T00:00:00Z"})")
                .arg(uuidText(designID))
                .toUtf8());
        write(design + QStringLiteral("/artboards/home.tsx"), artboard);
        write(design + QStringLiteral("/pages.json"),
            R"({"version":1,"pages":[{"name":"Home","artboard":"artboards/home.tsx","device":"desktop"}]})");
        skipEngineSetup();
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Started and the host connected as a person connects it: the notice's Retry.
    // Started, the server project shown.
    void startOnTheProject()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("atlas"); }, 60000))
            << contextLog().toStdString();
    }

    void startConnected()
    {
        ASSERT_NO_FATAL_FAILURE(startOnTheProject());
        focusWindow();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"),
            [&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }))
            << contextLog().toStdString() << programErrors().toStdString();
    }

    // The server lists the design's chat, at work, among the project's sessions.
    void listTheDesignChat()
    {
        const QByteArray listed
            = QStringLiteral(R"([{"conversation":"%1","designID":"%2","title":"Hero copy","busy":true}])")
                  .arg(uuidText(QUuid::createUuid()), uuidText(designID))
                  .toUtf8();
        daemon.answer(HostdRoutes::sessions(serverProject.id), { { 200, listed } });
    }

    QImage windowPicture(const QString& name)
    {
        saveWindowPicture(name);
        return QImage(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
    }

    // The artboard's colour at the noted place, once it is drawn there; pictured as `name`.
    ::testing::AssertionResult showsTheArtboardAt(const QString& placeKey, const QString& name)
    {
        QImage shown;
        QPoint middle;
        const bool coloured = test::waitUntil(
            [&] {
                const QString place = note(placeKey);
                if (!place.contains(u','))
                    return false;
                middle = QPoint(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
                shown = windowPicture(name);
                return !shown.isNull() && shown.rect().contains(middle)
                    && shown.pixelColor(middle) == QColor(200, 40, 120);
            },
            60000);
        if (coloured)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "at " << placeKey.toStdString() << " the window shows "
            << (shown.isNull() ? std::string("nothing pictured") : shown.pixelColor(middle).name().toStdString())
            << "; notes:\n"
            << contextLog().toStdString() << programErrors().toStdString();
    }

    // The design's cache folder on this machine.
    QString mirrorRoot() const
    {
        return home.filePath(QStringLiteral(".local/share/Mirovanti/design/mirrors/"))
            + RemoteDesignMirror::hostFolderName(hostID) + QLatin1Char('/') + uuidText(serverProject.id)
            + QLatin1Char('/') + uuidText(designID);
    }

    void runIn(const char* appearance)
    {
        ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(seedServerDesign());
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        ASSERT_NO_FATAL_FAILURE(startConnected());
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));

        // The Design card: the server's design, live from its mirror.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.design"),
            [&] { return note(QStringLiteral("designPanel")) == QLatin1String("landing"); }))
            << contextLog().toStdString() << programErrors().toStdString();
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("designPreview")) == QLatin1String("home"); }, 60000))
            << note(QStringLiteral("designPreview")).toStdString() << "\n"
            << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("place.designPanel")).contains(u',') && !arranging(); }, 30000));
        EXPECT_TRUE(showsTheArtboardAt(QStringLiteral("place.designPanel"),
            QStringLiteral("end-to-end-remote-design-panel-") + QLatin1String(appearance)));
        // Nothing after the name: no error under the picker.
        EXPECT_EQ(note(QStringLiteral("designPanel")), QStringLiteral("landing"));
        QFile mirrored(mirrorRoot() + QStringLiteral("/artboards/home.tsx"));
        ASSERT_TRUE(mirrored.open(QIODevice::ReadOnly)) << mirrored.fileName().toStdString();
        EXPECT_EQ(mirrored.readAll(), artboard);

        // The Work project's Design tab: the server's catalog lists the design, and the tab is the studio's, not
        // a notice that server projects have none.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Design"),
            [&] { return note(QStringLiteral("designProjects")) == QLatin1String("landing"); }))
            << note(QStringLiteral("workDesignStudio")).toStdString() << "\n"
            << contextLog().toStdString() << programErrors().toStdString();
        // Not "error", as while server projects had no design services.
        EXPECT_EQ(note(QStringLiteral("workDesignStudio")), QStringLiteral("ready"));
        ASSERT_NO_FATAL_FAILURE(
            saveSettledWindowPicture(QStringLiteral("end-to-end-remote-design-tab-") + QLatin1String(appearance)));

        // Its card opens the studio, which renders the design from the same mirror.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designCard.landing"), [&] {
            return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx");
        })) << note(QStringLiteral("designStudioPane")).toStdString() << "\n"
            << contextLog().toStdString() << programErrors().toStdString();
        EXPECT_TRUE(showsTheArtboardAt(QStringLiteral("place.designArtboard"),
            QStringLiteral("end-to-end-remote-design-studio-") + QLatin1String(appearance)));
    }

    test::FakeHostDaemon daemon;
    std::unique_ptr<test::HostdFolder> files;
    const QString designRoot = QStringLiteral("/srv/atlas/.mirovanti/design/landing");
    const QUuid designID = QUuid::createUuid();
    const QByteArray artboard = "export default function Home() {\n"
                                "  return <div style={{ height: \"100vh\", background: \"rgb(200, 40, 120)\" }} />;\n"
                                "}\n";
};

} // namespace

TEST_F(RemoteDesignEndToEnd, AServerDesignIsLiveInTheDesignCardAndListedInTheDesignTab)
{
    runIn("light");
}

TEST_F(RemoteDesignEndToEnd, AServerDesignIsLiveInTheDesignCardAndListedInTheDesignTabInTheDark)
{
    runIn("dark");
}

TEST_F(RemoteDesignEndToEnd, ADesignPanelOpenedBeforeTheHostConnectsShowsTheDesignOnceItDoes)
{
    ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(seedServerDesign());
    ASSERT_NO_FATAL_FAILURE(startOnTheProject());
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.design"), [&] {
        return note(QStringLiteral("panels")).contains(QLatin1String("design"));
    })) << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("designPanel")).contains(u'·'); }, 60000))
        << "the panel tells that the server is away; notes:\n"
        << contextLog().toStdString();

    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"),
        [&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }))
        << contextLog().toStdString() << programErrors().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("designPreview")) == QLatin1String("home"); }, 60000))
        << note(QStringLiteral("designPanel")).toStdString() << "\n"
        << contextLog().toStdString();
    EXPECT_TRUE(
        shows(QStringLiteral("designPanel"), [](const QString& shown) { return shown == QLatin1String("landing"); }));
}

TEST_F(RemoteDesignEndToEnd, AServerDesignChatAtWorkShowsInTheSidebarBeforeTheDesignTabEverOpens)
{
    ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(seedServerDesign());
    ASSERT_NO_FATAL_FAILURE(listTheDesignChat());
    ASSERT_NO_FATAL_FAILURE(startConnected());
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("sidebarSessions")).contains(QLatin1String("Hero copy")); }, 60000))
        << "the sidebar lists: " << note(QStringLiteral("sidebarSessions")).toStdString() << "\n"
        << contextLog().toStdString() << programErrors().toStdString();
}

// As on a slow machine: the list arrives while the host is still being brought up.
TEST_F(RemoteDesignEndToEnd, AServerDesignChatListedBeforeTheHostCountsAsConnectedShowsInTheSidebar)
{
    ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(seedServerDesign());
    ASSERT_NO_FATAL_FAILURE(listTheDesignChat());
    // The one-time clean-up is the last step before the host counts as connected.
    const QString cleanUp = HostdRoutes::removeItem(QStringLiteral("/home/dev/.config/mirovanti/perplexity.key")).target();
    daemon.hold(cleanUp);
    ASSERT_NO_FATAL_FAILURE(startOnTheProject());
    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(
        QStringLiteral("remoteNoticeRetry"), [&] { return !daemon.requestsFor(cleanUp).empty(); }))
        << contextLog().toStdString() << programErrors().toStdString();
    const auto listsTheChat = [&] { return note(QStringLiteral("sidebarSessions")).contains(QLatin1String("Hero copy")); };
    EXPECT_TRUE(test::waitUntil(listsTheChat, 60000))
        << "the sidebar lists: " << note(QStringLiteral("sidebarSessions")).toStdString() << "\n"
        << contextLog().toStdString() << programErrors().toStdString();
    daemon.release(cleanUp);
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }, 60000))
        << contextLog().toStdString() << programErrors().toStdString();
    EXPECT_TRUE(listsTheChat());
}
