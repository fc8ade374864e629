// A design turn of the real claude over a real git repository, scripted by
// the model stand-in to Write the Work project's README.md: claude's rules
// refuse it, the change made during the turn is laid at the Write's door in
// the banner, and its Revert gives the file back byte for byte.

#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QAbstractButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

constexpr int designPeerTurnLimit = 120000;

class DesignGuardPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        QDir().mkpath(designRoot());
    }

    void TearDown() override
    {
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
    }

    QString work() const { return home() + QStringLiteral("/work"); }
    QString designRoot() const { return work() + QStringLiteral("/.mirovanti/design/landing"); }

    // Runs git in the Work folder and waits without a limit. The assertions return from this
    // helper alone: a failure marks the test failed, but its body goes on.
    void git(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(work());
        process.start(QStringLiteral("git"), arguments);
        ASSERT_TRUE(process.waitForFinished(-1));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    QByteArray readme() const
    {
        QFile file(work() + QStringLiteral("/README.md"));
        // A missing file gives a text of its own, so it can't be taken for an empty README.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    std::unique_ptr<ModelStandIn> standIn;
};

} // namespace

TEST_F(DesignGuardPeer, AWriteOfTheReadmeIsShownAndRevertedByteForByte)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // Bytes a text editor would not keep: no final line break, a tab, a carriage return.
    const QByteArray original = "# Shop\r\n\tkept\xc3\xa9 exactly";
    {
        // The inner block closes the file, so its bytes are on disk before git add reads them.
        QFile file(work() + QStringLiteral("/README.md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("add"), QStringLiteral("-A")});
    // The identity is given on the command line because a commit fails where git has none. Once
    // committed, README.md is a tracked file, and the later change is a modification of it.
    git({QStringLiteral("-c"), QStringLiteral("user.name=Peer"), QStringLiteral("-c"),
         QStringLiteral("user.email=peer@example.com"), QStringLiteral("commit"), QStringLiteral("-q"),
         QStringLiteral("-m"), QStringLiteral("start")});

    // The Work folder is read-only to a design agent, so claude refuses the
    // Write; the test makes the change while the turn runs, as a write that
    // got through would, and the turn's Write names it.
    const Json replies = Json::parse(QStringLiteral(R"json([
        {"tool": {"name": "Write", "input": {"file_path": "%1/README.md", "content": "# Rewritten by the design agent\n"}}},
        {"text": "Drew the page and touched the README.", "delay": 3}])json")
                                         .arg(work())
                                         .toStdString());
    // The first reply asks for the Write. The delay on the second keeps the turn open, giving the
    // test time to change the file while the turn still runs.
    standIn = std::make_unique<ModelStandIn>(replies);
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, designRoot(), standIn->url());
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };

    const WorkDesignContext context(QUuid::createUuid(), QStringLiteral("local"), work(), QUuid::createUuid(), designRoot());
    std::unique_ptr<HarnessSession> session = HarnessSession::designAgent(
        designRoot() + QStringLiteral("/sessions/peer.json"), designRoot(), std::nullopt, {}, context);
    session->claudeCommand = cli;
    // Built on the session before the send, so it is there when the turn's change is reported;
    // declared after the session, it is also destroyed first.
    DesignTurnGuardBanner banner(*session);
    banner.resize(480, 200);
    banner.show();

    session->send(QStringLiteral("Draw the landing page"), false, false);
    const std::string written = (work() + QStringLiteral("/README.md")).toStdString();
    // The row appears once the Write has been asked for, so the turn is under way and has named
    // the file. value gives an empty text for tools without a file_path.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(session->items().begin(), session->items().end(), [&](const HarnessItem& row) {
            return row.kind() == HarnessItem::Kind::tool && row.input().value("file_path", "") == written;
        });
    }, designPeerTurnLimit));
    {
        QFile file(work() + QStringLiteral("/README.md"));
        // The same text as in the scripted Write. Closing at the block's end writes it out before
        // the wait for the turn's diff.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("# Rewritten by the design agent\n");
    }
    ASSERT_TRUE(waitUntil([&] { return session->designTurnDiff().has_value(); }, designPeerTurnLimit))
        << "the README: " << readme().toStdString();
    // The change is reported and left in place; undoing it is up to the button.
    EXPECT_EQ(readme(), "# Rewritten by the design agent\n");
    const std::vector<Json> requests = standIn->requests(QStringLiteral("/v1/messages"));
    // claude's refusal goes back to the model as the tool's result, so it can be found in a
    // request. It shows that the Write itself was refused and the change is the test's.
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const Json& request) {
        return request.dump().find("denied by your permission settings") != std::string::npos;
    })) << "claude wrote outside the design folder itself";
    QStringList rows;
    // A label counts when a user could see it, which needs the banner itself shown. Where a
    // tooltip is set, it is read in place of the text.
    for (const QLabel* label : banner.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            rows << (label->toolTip().isEmpty() ? label->text() : label->toolTip());
    EXPECT_EQ(rows, (QStringList {"The design agent changed files outside its design folder", "README.md — modified"}));

    auto* revert = banner.findChild<QAbstractButton*>(QStringLiteral("design-turn-guard-revert"));
    ASSERT_NE(revert, nullptr);
    // A disabled button ignores the click, and the wait below would just run to its limit.
    ASSERT_TRUE(revert->isEnabled());
    QTest::mouseClick(revert, Qt::LeftButton);
    // The revert may not be done when the click returns; the cleared diff is the sign that the
    // file can be read.
    ASSERT_TRUE(waitUntil([&] { return !session->designTurnDiff(); }, designPeerTurnLimit));
    EXPECT_EQ(readme(), original);
    EXPECT_TRUE(banner.isHidden());
}
