// A server project's views follow its host as it is connected, lost and
// connected again: the sidebar row's dimming, the header's account pills and
// the Terminal card's count of shells that run, each as the state changes,
// not at some later redraw.

#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Changes/ChangesModel.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/Sidebar/ProjectRow.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarModel.h"
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Views/Workspace/GitBadge.h"
#include "app/Views/Workspace/ProjectDetailView.h"
#include "app/Web/WebRegistry.h"
#include "tests/support/PaintCount.h"
#include "tests/support/RelayHost.h"
#include "tests/support/WidgetPicture.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace mirovanti::test {

namespace {

using StateKind = HostConnectionState::Kind;

class HostReconnectViews : public SessionPaneFixture {
protected:
    void SetUp() override
    {
        SessionPaneFixture::SetUp();
        // The server's ssh port takes the connection and never answers, so a shell on it runs until it is cut.
        ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
        QObject::connect(&silentServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = silentServer.nextPendingConnection())
                held.push_back(socket);
        });
        HostRecord box {QStringLiteral("h1"), QStringLiteral("Build box"), QStringLiteral("127.0.0.1"), QStringLiteral("dev")};
        box.sshPort = silentServer.serverPort();
        HostRegistry::shared().hosts = {box};
        project.hostID = QStringLiteral("h1");
        project.path = QStringLiteral("/srv/billing");
        project.sessions = {SessionSpec::make(QStringLiteral("shell"), SessionSpec::Kind::shell())};
        store.setProjects({project});
    }
    void TearDown() override
    {
        detail.reset();
        list.reset();
        sidebar.reset();
        TerminalRegistry::shared().closeAll(project);
        SessionPaneFixture::TearDown();
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
    }

    void setState(StateKind kind, const QString& message = {})
    {
        HostRegistry::shared().setConnection(QStringLiteral("h1"), {kind, message});
    }
    // The server goes: every connection to it is cut.
    void cutServer()
    {
        for (QTcpSocket* socket : held)
            socket->abort();
        held.clear();
    }

    qreal rowOpacity() const
    {
        for (const SidebarList::Entry& entry : list->entries())
            if (entry.kind == SidebarList::Entry::Kind::project)
                return list->projectRow(entry).opacity();
        return -1;
    }
    QStringList pillTexts() const
    {
        QStringList texts;
        for (const EngineAccountPill* pill : detail->findChildren<EngineAccountPill*>())
            if (pill->isVisibleTo(detail.get()))
                texts << pill->accountName();
        return texts;
    }
    EngineAccountPill* firstPill() const { return detail->findChild<EngineAccountPill*>(); }
    QString terminalBadge(HarnessPaneView& view) const
    {
        for (PanelCard* card : view.findChildren<PanelCard*>())
            if (card->face().id == QLatin1String("terminal"))
                return card->countText();
        return QStringLiteral("<no card>");
    }
    // Each view shown follows the change the step makes: the sidebar paints
    // again and the header is built anew, with no other redraw asked for.
    void step(const std::function<void()>& change)
    {
        PaintCounter sidebarPaints(*list->viewport());
        const QPointer<EngineAccountPill> before = firstPill();
        change();
        EXPECT_TRUE(waitUntil([&] { return sidebarPaints.paints().count > 0; })) << "the sidebar row kept its look";
        EXPECT_TRUE(waitUntil([&] { return !before; })) << "the header kept its pills";
    }

    QTcpServer silentServer;
    std::vector<QTcpSocket*> held;
    WebRegistry web {BrowserProfiles::shared(), dir.filePath(QStringLiteral("WebProfiles"))};
    std::unique_ptr<SidebarModel> sidebar;
    std::unique_ptr<SidebarList> list;
    std::unique_ptr<ProjectDetailView> detail;
};

} // namespace

TEST_F(HostReconnectViews, TheSidebarTheHeaderPillsAndTheTerminalCountFollowTheHost)
{
    setState(StateKind::connected);
    sidebar = std::make_unique<SidebarModel>(store, TerminalRegistry::shared(), AppSettings::shared());
    list = std::make_unique<SidebarList>(*sidebar);
    list->resize(260, 300);
    list->show();
    detail = std::make_unique<ProjectDetailView>(store, TerminalRegistry::shared(), web, AppSettings::shared(), false);
    detail->resize(960, 200);
    detail->setProjectID(project.id);
    detail->show();
    HarnessPaneView& view = pane({1320, 780});
    settle(view);

    // Connected: full opacity, the pills ask the server, its shell runs and is counted.
    EXPECT_DOUBLE_EQ(rowOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }, 20000)) << "the server's shell never reached it";
    EXPECT_TRUE(waitUntil([&] { return terminalBadge(view) == QLatin1String("1"); })) << terminalBadge(view).toStdString();
    EXPECT_EQ(pillTexts(), (QStringList {QStringLiteral("Default · Checking Build box…"), QStringLiteral("Checking Build box…"),
                                        QStringLiteral("Checking Build box…")}));

    // Lost: the row dims, the pills say offline, the ended shell is not counted.
    step([&] {
        cutServer();
        setState(StateKind::failed, QStringLiteral("ssh exited: status 255"));
    });
    EXPECT_DOUBLE_EQ(rowOpacity(), 0.6);
    EXPECT_EQ(pillTexts(), (QStringList {QStringLiteral("Default · Build box offline"), QStringLiteral("Build box offline"),
                                        QStringLiteral("Build box offline")}));
    EXPECT_TRUE(waitUntil([&] { return terminalBadge(view).isEmpty(); })) << terminalBadge(view).toStdString();
    saveWidgetPicture(*list, QStringLiteral("host-reconnect-sidebar-offline"));

    // Connected again: full opacity at once, the pills ask again, the ended shell still not counted.
    step([&] { setState(StateKind::connected); });
    EXPECT_DOUBLE_EQ(rowOpacity(), 1.0);
    EXPECT_EQ(pillTexts(), (QStringList {QStringLiteral("Default · Checking Build box…"), QStringLiteral("Checking Build box…"),
                                        QStringLiteral("Checking Build box…")}));
    EXPECT_TRUE(terminalBadge(view).isEmpty()) << terminalBadge(view).toStdString();
    saveWidgetPicture(*list, QStringLiteral("host-reconnect-sidebar-connected"));
}

} // namespace mirovanti::test

namespace mirovanti::test {

// Its host removed or its hosts file set aside, before any Retry: the pills
// with names and without, their tooltips and the pane say the one thing true.
TEST_F(HostReconnectViews, AProjectWhoseServerIsNotListedSaysSoInItsPillsAndItsPane)
{
    HostRegistry::shared().hosts.clear();
    for (const int width : {960, 420}) {
        detail = std::make_unique<ProjectDetailView>(store, TerminalRegistry::shared(), web, AppSettings::shared(), false);
        detail->resize(width, 200);
        detail->setProjectID(project.id);
        detail->show();
        ASSERT_TRUE(waitUntil([&] { return !pillTexts().isEmpty(); })) << width;
        for (const QString& text : pillTexts())
            EXPECT_EQ(text, HostRegistry::unlistedText) << width;
        for (const EngineAccountPill* pill : detail->findChildren<EngineAccountPill*>())
            if (pill->isVisibleTo(detail.get()))
                EXPECT_TRUE(pill->toolTip().endsWith(QStringLiteral(" — ") + HostRegistry::unlistedText))
                    << width << ": " << pill->toolTip().toStdString();
        saveWidgetPictures(*detail, QStringLiteral("host-not-listed-header-%1").arg(width));
    }
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    // The pane's notice, read from its labels.
    const auto shows = [&](const QString& text) {
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisibleTo(&view) && label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return shows(HostRegistry::unlistedText); })) << [&] {
        QStringList texts;
        for (const QLabel* label : view.findChildren<QLabel*>())
            texts << label->text() + (label->isVisibleTo(&view) ? "" : " (hidden)");
        return texts.join(" | ").toStdString();
    }();
    saveWidgetPictures(view, QStringLiteral("host-not-listed-pane"));
}

// Its host removed in Settings ▸ Hosts and added again under the same id:
// the pane and the pills follow the list each time, with no Retry.
TEST_F(HostReconnectViews, AServerRemovedAndAddedAgainIsFollowedByItsProjectsViews)
{
    const HostRecord box = HostRegistry::shared().hosts.front();
    detail = std::make_unique<ProjectDetailView>(store, TerminalRegistry::shared(), web, AppSettings::shared(), false);
    detail->resize(960, 200);
    detail->setProjectID(project.id);
    detail->show();
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    const auto paneShows = [&](const QString& text) {
        for (const QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisibleTo(&view) && label->text() == text)
                return true;
        return false;
    };
    const auto pillsSay = [&](const QString& text) {
        const QStringList texts = pillTexts();
        return !texts.isEmpty() && std::all_of(texts.begin(), texts.end(), [&](const QString& each) { return each == text; });
    };
    ASSERT_FALSE(paneShows(HostRegistry::unlistedText));

    HostRegistry::shared().remove(box.id);
    EXPECT_TRUE(waitUntil([&] { return paneShows(HostRegistry::unlistedText); }));
    EXPECT_TRUE(waitUntil([&] { return pillsSay(HostRegistry::unlistedText); })) << pillTexts().join(" | ").toStdString();

    HostRegistry::shared().add(box);
    EXPECT_TRUE(waitUntil([&] { return !paneShows(HostRegistry::unlistedText); })) << "the pane still says the host is gone";
    EXPECT_TRUE(waitUntil([&] { return !pillTexts().isEmpty() && !pillTexts().contains(HostRegistry::unlistedText); }))
        << pillTexts().join(" | ").toStdString();
}

} // namespace mirovanti::test

namespace mirovanti::test {

// The Changes card of a server project counts its changed files as the server
// connects, before its panel has ever been opened.
TEST_F(HostReconnectViews, TheChangesCardCountsTheServersChangesAsItConnects)
{
    QTemporaryDir repository;
    const QMap<QString, QString> identity {{"GIT_AUTHOR_NAME", "Test"}, {"GIT_AUTHOR_EMAIL", "t@example.com"},
                                           {"GIT_COMMITTER_NAME", "Test"}, {"GIT_COMMITTER_EMAIL", "t@example.com"}};
    const auto git = [&](const QStringList& arguments) {
        const HostGitResult result = LocalHost::shared().gitBlocking(arguments, repository.path(), identity);
        ASSERT_EQ(result.exitCode, 0) << arguments.join(' ').toStdString() << ": " << result.err().toStdString();
    };
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(repository.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    git({"init", "--quiet", "-b", "master"});
    write("a.txt", "a\n");
    write("b.txt", "b\n");
    git({"add", "."});
    git({"commit", "--quiet", "-m", "base"});
    write("a.txt", "a changed\n");
    write("b.txt", "b changed\n");
    project.path = repository.path();
    store.setProjects({project});
    const auto changesBadge = [](HarnessPaneView& view) {
        for (PanelCard* card : view.findChildren<PanelCard*>())
            if (card->face().id == QLatin1String("changes"))
                return card->countText();
        return QStringLiteral("<no card>");
    };

    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    EXPECT_TRUE(changesBadge(view).isEmpty()) << changesBadge(view).toStdString();
    HostRegistry::shared().setConnection(QStringLiteral("h1"), {StateKind::connected, {}}, std::make_shared<RelayHost>());
    EXPECT_TRUE(waitUntil([&] { return changesBadge(view) == QLatin1String("2"); })) << changesBadge(view).toStdString();

    // A file made on the server after the connect, by nobody the program
    // hears of: within the refresh period the header and the closed card
    // both count it.
    detail = std::make_unique<ProjectDetailView>(store, TerminalRegistry::shared(), web, AppSettings::shared(), false);
    detail->resize(960, 200);
    detail->setProjectID(project.id);
    detail->show();
    const auto headerCount = [&] {
        const GitBadge* badge = detail->findChild<GitBadge*>();
        return badge ? badge->countText() : QStringLiteral("<no badge>");
    };
    ASSERT_TRUE(waitUntil([&] { return headerCount() == QStringLiteral("\u20222"); })) << headerCount().toStdString();
    ChangesModel::model(project, project.path).setAutoRefreshInterval(std::chrono::milliseconds(200));
    write("c.txt", "c\n");
    EXPECT_TRUE(waitUntil([&] { return changesBadge(view) == QLatin1String("3"); })) << changesBadge(view).toStdString();
    EXPECT_TRUE(waitUntil([&] { return headerCount() == QStringLiteral("\u20223"); })) << headerCount().toStdString();
    EXPECT_TRUE(view.findChildren<HarnessChangesPanel*>().isEmpty()) << "the card was never opened";
}

} // namespace mirovanti::test
