// The bridge's design-team routes over real sockets, and the design team
// tools of the spawned design-studio server against that bridge and, with
// the app gone, against the design's own files.
#include "app/Agent/DesignTeamRoutes.h"
#include "app/Models/AppSettings.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Models/AppPaths.h"
#include "tests/app/DesignTeam/DesignTeamSupport.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {


struct DesignTeamRoutesTest : ::testing::Test {
    DesignFolder design;
    QString root = design.root;
    QString endpoint = AppPaths::support(QStringLiteral("design/bridge.json"));
    DesignTeamRunner runner;
    // A guarded pointer turns null when its process is deleted, so the list can keep entries of
    // jobs that have ended.
    std::vector<QPointer<FakeJobProcess>> processes;
    // Optional, so that a test can destroy it halfway. It comes after the runner and is therefore
    // destroyed first, which keeps its routes from outliving the runner they use.
    std::optional<DesignStudioBridge> bridge;

    void SetUp() override
    {
        // These settings are shared by the whole program and some tests switch them to a gemini
        // model, so each test sets its own start.
        AppSettings::shared().setDesignRoleAssets(QStringLiteral("codex/gpt-6-astra/"));
        runner.launch = [this](const DesignJob& job, const QString&, const ThreadRole&) {
            auto* process = new FakeJobProcess;
            // The process keeps its job, which is how `finishWithPNG` later finds it by id.
            process->job = job;
            processes.emplace_back(process);
            return process;
        };
        runner.codexEnabled = [] { return true; };
        runner.geminiEnabled = [] { return true; };
        bridge.emplace(endpoint);
        // Routes go in before the bridge starts, so that no request can arrive while they are
        // missing.
        DesignTeamRoutes::install(*bridge, runner);
        bridge->start();
        ASSERT_NE(bridge->port(), 0);
    }
    void TearDown() override
    {
        // Does nothing if the test has already destroyed the bridge.
        bridge.reset();
        QFile::remove(endpoint);
    }

    std::unique_ptr<RawHttpClient> post(const QByteArray& route, const Json& body)
    {
        const QByteArray bytes = dumpJson(body);
        auto client = std::make_unique<RawHttpClient>(bridge->port());
        // Content-Length counts the bytes of the encoded body, and the token is the one this
        // bridge made for itself.
        EXPECT_TRUE(client->send("POST /" + route + " HTTP/1.1\r\nX-Mirovanti-Token: " + bridge->token().toUtf8()
                                 + "\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes));
        return client;
    }
    Json call(const QByteArray& route, const Json& body)
    {
        auto client = post(route, body);
        // The end of the reply is recognised by the server closing the connection.
        EXPECT_TRUE(client->readUntilClosed());
        return parseJson(client->body());
    }
    Json delegate(const Json& extra = Json::object())
    {
        Json body {{"root", root}, {"brief", teamBrief}, {"name", "hero"}};
        // Given keys replace the defaults: {"count", 2} adds a field, while {"root", nullptr}
        // overwrites the valid root with null.
        body.update(extra);
        return call("team/delegate", body);
    }
    void finishWithPNG(const QUuid& id)
    {
        for (const auto& process : processes)
            if (process && process->job.id == id) {
                // The file has to exist before the report, because the runner checks the outputs
                // when the report arrives. One file is written, so this suits jobs with a count of
                // 1.
                design.files.write(picture(30, 20, "PNG"), process->job.destinations().first());
                process->report({process->job.destinations(), std::nullopt});
            }
    }
    QStringList server() const { return {QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), root}; }
};

} // namespace

TEST_F(DesignTeamRoutesTest, DelegateQueuesAJobAndAnswersWithItsFiles)
{
    const Json reply = delegate({{"count", 2}, {"size", "portrait"}});
    ASSERT_TRUE(reply.contains("jobId")) << reply.dump();
    const QUuid id = *parseUuid(QString::fromStdString(reply["jobId"].get<std::string>()));
    // Both slots are free, so the job has started before the reply is sent.
    EXPECT_EQ(reply["status"], "running");
    EXPECT_EQ(reply["model"], "codex/gpt-6-astra/");
    // Two images get the endings -1 and -2, while a single one has no number.
    EXPECT_EQ(reply["outputs"], Json::array({"assets/hero-1.png", "assets/hero-2.png"}));
    EXPECT_FALSE(reply.contains("jobError"));
    EXPECT_EQ(runner.job(id, root)->size, QStringLiteral("portrait"));

    const Json refused = delegate({{"name", "other"}, {"size", "square"}});
    EXPECT_EQ(refused["status"], "running");
    // The model is read from the settings for each request, so this change affects the next job
    // but not those already queued.
    AppSettings::shared().setDesignRoleAssets(QStringLiteral("gemini/gemini-3-pro"));
    runner.geminiEnabled = [] { return false; };
    const Json off = delegate();
    // A switched-off engine still gives a job, one that has failed and carries `jobError`. The
    // `error` replies of the next test come with no job at all.
    EXPECT_EQ(off["status"], "failed");
    EXPECT_EQ(off["jobError"], "agy is off in Settings");
}

TEST_F(DesignTeamRoutesTest, DelegateRefusesWhatItCannotQueue)
{
    QTemporaryDir plain;
    const QString file = plain.path() + QStringLiteral("/notes.txt");
    // Opening for writing creates the file, giving a root that exists but is no folder.
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        Json body;
        std::string error;
    };
    // Each case spoils one field of a valid request, so the error can come from that field alone.
    // A brief of blanks counts as missing, and role names must match in case.
    for (const Case& c : {Case {{{"count", 0}}, "count must be 1 to 4"},
                          Case {{{"role", "Assets"}}, "unknown role Assets"},
                          Case {{{"brief", "  \n"}}, "brief is required"},
                          Case {{{"size", "wide"}}, "size must be landscape, square or portrait"},
                          Case {{{"root", file}}, "no design project at " + file.toStdString()},
                          Case {{{"root", plain.path()}}, "no design project at " + plain.path().toStdString()},
                          Case {{{"root", nullptr}}, "root is required"}})
        EXPECT_EQ(delegate(c.body), (Json {{"error", c.error}})) << c.body.dump();
    EXPECT_TRUE(processes.empty());
    // Values of the wrong type fall back to the defaults: the text "3" gives one image, not three,
    // unlike the number 0, which is refused above.
    const Json counted = delegate({{"count", "3"}, {"role", 7}});
    EXPECT_EQ(counted["outputs"], Json::array({"assets/hero.png"}));
}

TEST_F(DesignTeamRoutesTest, JobWaitsForTheJobAndReportsItsAssetsAsSoonAsItFinishes)
{
    const Json queued = delegate();
    const std::string id = queued["jobId"].get<std::string>();
    const QUuid uuid = *parseUuid(QString::fromStdString(id));
    // An id in lower case finds the job as well.
    EXPECT_EQ(call("team/job", {{"root", root}, {"id", QString::fromStdString(id).toLower()}})["status"], "running");
    EXPECT_EQ(call("team/job", {{"root", root}, {"id", "nope"}}),
              (Json {{"error", "id must be a job id from design_delegate"}}));

    // A negative wait is not an error, and the reply gives the job's current state.
    EXPECT_EQ(call("team/job", {{"root", root}, {"id", id}, {"wait", -3}})["status"], "running");
    auto waiting = post("team/job", {{"root", root}, {"id", id}, {"wait", 500}});
    bool finished = false;
    QElapsedTimer sinceFinish;
    // The timer fires while `readUntilClosed` below is waiting, so the job finishes in the middle
    // of the request.
    QTimer::singleShot(200, [&] {
        finishWithPNG(uuid);
        sinceFinish.start();
        finished = true;
    });
    ASSERT_TRUE(waiting->readUntilClosed(30000));
    // Had the reply come before the job finished, this flag would still be false.
    ASSERT_TRUE(finished);
    EXPECT_LT(sinceFinish.elapsed(), 500);
    const Json reply = parseJson(waiting->body());
    EXPECT_EQ(reply["status"], "done");
    EXPECT_EQ(reply["outputs"], Json::array({"assets/hero.png"}));
    // The 30 by 20 pixels are those of the picture that `finishWithPNG` wrote.
    EXPECT_EQ(reply["assets"], Json::parse(R"([{"path": "assets/hero.png", "width": 30, "height": 20}])"));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the error begins with the text.
    EXPECT_EQ(call("team/job", {{"root", root}, {"id", uuidText(QUuid::createUuid())}, {"wait", -3}})["error"].get<std::string>().rfind("no design job ", 0), 0u);
}

TEST_F(DesignTeamRoutesTest, TheTeamToolsReachTheBridgeAndReadTheDiskWhileTheAppIsClosed)
{
    MCPProcess process(server());
    const auto text = [](const Json& result) { return MCPProcess::resultText(result); };
    // This brief has 19 characters, one short of the least allowed.
    const Json shortBrief = process.callTool(QStringLiteral("design_delegate"), {{"brief", "A harbour at dawn!!"}});
    EXPECT_EQ(text(shortBrief), QStringLiteral("brief is required: at least 20 characters on what to make"))
        << process.errors().toStdString();
    // A missing flag reads as false, so the tool has to mark its error itself.
    EXPECT_TRUE(shortBrief.value("isError", false));
    // A fraction is refused rather than rounded to 2 or 3.
    EXPECT_EQ(text(process.callTool(QStringLiteral("design_delegate"), {{"brief", teamBrief}, {"count", 2.5}})),
              QStringLiteral("count must be a whole number from 1 to 4"));
    EXPECT_EQ(text(process.callTool(QStringLiteral("design_assets"), Json::object())),
              QStringLiteral("No assets yet. Fill in art-direction.md and call design_delegate."));

    const QString delegated = text(process.callTool(QStringLiteral("design_delegate"),
                                                    {{"brief", teamBrief}, {"name", "hero"}, {"count", 2}}));
    // Stops the test before `front` is used on an empty list.
    ASSERT_EQ(runner.jobs().at(root).size(), 1u) << delegated.toStdString();
    const DesignJob job = runner.jobs().at(root).front();
    // The setting ends in a slash with nothing behind it, and the text shows the model without
    // that slash.
    EXPECT_EQ(delegated, QStringLiteral("Delegated to assets (codex/gpt-6-astra): job ") + uuidText(job.id)
                             + QStringLiteral(", running. Will write assets/hero-1.png, assets/hero-2.png. Check with "
                                              "design_job {id}."));
    const QString live = text(process.callTool(QStringLiteral("design_job"), {{"id", uuidText(job.id)}}));
    EXPECT_TRUE(live.startsWith(QStringLiteral("Job ") + uuidText(job.id) + QStringLiteral(" \u2014 assets, running.\n")))
        << live.toStdString();
    EXPECT_TRUE(live.contains(QStringLiteral("\nWill write: assets/hero-1.png, assets/hero-2.png"))) << live.toStdString();

    AppSettings::shared().setDesignRoleAssets(QStringLiteral("gemini/gemini-3-pro"));
    runner.geminiEnabled = [] { return false; };
    const QString refused = text(process.callTool(QStringLiteral("design_delegate"), {{"brief", teamBrief}}));
    // The job refused last is the newest in the list, hence `back`.
    EXPECT_EQ(refused, QStringLiteral("Delegated to assets (gemini/gemini-3-pro): job ")
                           + uuidText(runner.jobs().at(root).back().id) + QStringLiteral(", failed \u2014 agy is off in Settings"));

    // The app is gone: the endpoint file names nobody.
    bridge.reset();
    // A new job needs the app to run it, so this call fails, while the calls below can still read
    // the design's files.
    EXPECT_EQ(text(process.callTool(QStringLiteral("design_delegate"), {{"brief", teamBrief}})),
              QStringLiteral("Mirovanti isn't running, so the team has nowhere to run \u2014 open the Work project\u2019s "
                             "Design studio and call design_delegate again."));
    // The job and its state now come from the design folder, and the closing note tells the reader
    // so.
    const QString fromDisk = text(process.callTool(QStringLiteral("design_job"), {{"id", uuidText(job.id).toLower()}}));
    EXPECT_TRUE(fromDisk.startsWith(QStringLiteral("Job ") + uuidText(job.id))) << fromDisk.toStdString();
    EXPECT_TRUE(fromDisk.endsWith(QStringLiteral("\n(Mirovanti isn't running; status read from disk)")));
    // 121 is one above the limit, and the value is checked even though no app is there to wait
    // for.
    EXPECT_EQ(text(process.callTool(QStringLiteral("design_job"), {{"id", uuidText(job.id)}, {"wait", 121}})),
              QStringLiteral("wait must be a whole number from 0 to 120"));
}

TEST_F(DesignTeamRoutesTest, AssetsAndFinishedJobsAreListedWithTheirPixelSizes)
{
    // The tools are called inside this program, with no server spawned, so they must be registered
    // here first.
    DesignStudioMCP::registerTeamTools();
    const QUuid id = *parseUuid(QString::fromStdString(delegate()["jobId"].get<std::string>()));
    finishWithPNG(id);
    // No old.png is written, so its 8 by 6 pixels in the listing can only come from the record.
    DesignAssets::append({DesignAsset {QStringLiteral("assets/old.png"), QString(200, u'p'), QStringLiteral("codex//"), 8, 6,
                                       QDateTime::currentDateTimeUtc(), QUuid::createUuid()}},
                         root);
    // Assets appear in the order they were recorded. Of the 200 letters of the old brief, 80 are
    // shown, and "codex//" is shortened to "codex".
    EXPECT_EQ(DesignStudioMCP::call(QStringLiteral("design_assets"), Json::object(), root)[0]["text"],
              (QStringLiteral("assets/hero.png \u2014 30\u00D720 \u2014 codex/gpt-6-astra \u2014 ") + teamBrief
               + QStringLiteral("\nassets/old.png \u2014 8\u00D76 \u2014 codex \u2014 ") + QString(80, u'p'))
                  .toStdString());
    const QString text = DesignStudioMCP::jobText(*runner.job(id, root), root);
    EXPECT_TRUE(text.contains(QStringLiteral("\nOutputs:\nassets/hero.png \u2014 30\u00D720"))) << text.toStdString();
    EXPECT_EQ(DesignStudioMCP::modelName(QStringLiteral("codex//")), QStringLiteral("codex"));
    // With no part filled in there is no name to show, so a fixed text takes its place.
    EXPECT_EQ(DesignStudioMCP::modelName(QStringLiteral("//")), QStringLiteral("default model"));
}
