// Image jobs run by the fake `codex` and `agy` of tests/fakes through the
// runner's own launch: their command lines and process groups, the images
// they leave in the design, in their own stores or staged as JPEG, their
// failures, and the quit's stop of a child that ignores it.
#include "app/Agent/DesignTeamRunner.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "tests/app/DesignTeam/DesignTeamSupport.h"
#include "tests/support/FakeEngines.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Queues image jobs on a runner whose own launch function is left in place, so a fake program
// really starts and plays a scripted list of steps. `turn` adds the script for the next run, `run`
// enqueues a job and waits until it is no longer active, and the test then reads the stored job,
// the files in the design and the fake's log of starts. The script has to be written before the
// job is queued, because a free slot starts the job at once. Scripts pile up in `turns`, so a test
// with two runs gives the second run the second entry.
const QString agyModel = QStringLiteral("gemini/gemini-3-pro");
const QString threadID = QStringLiteral("0199a7c2-0000-7000-8000-0000000000aa");

class DesignJobProcessTest : public FakeEngines {
protected:
    DesignFolder design;
    QString root = design.root;
    QString codexHome = dir.path() + QStringLiteral("/codex-home");
    // Declared after the folders, so it is destroyed before them and does not outlive the design
    // it works on.
    DesignTeamRunner runner;

    void SetUp() override
    {
        useFakePrograms();
        // The store that the tests fill lies under this path, so the variable must be set before a
        // job is launched.
        qputenv("CODEX_HOME", codexHome.toUtf8());
        runner.codexEnabled = [] { return true; };
        runner.geminiEnabled = [] { return true; };
    }
    void TearDown() override
    {
        // Processes are ended first and then checked against the log. The variable goes last, so
        // that a later test in the same program does not inherit this test's store.
        AgentProcessPolicy::terminateAll();
        enginesGone(log());
        qunsetenv("CODEX_HOME");
    }

    // A picture file for a fake to copy.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + QStringLiteral("/sources/") + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The file
        // closes as the function returns, which puts the bytes on disk before a fake copies them.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Braced pairs with string keys become JSON objects, so this gives {"copy": {"from": ...,
    // "to": ...}}.
    static Json copy(const QString& from, const QString& to) { return {{"copy", {{"from", from}, {"to", to}}}}; }
    static Json line(const Json& object) { return {{"stdout", object}}; }
    static Json codexMessage(const QString& text)
    {
        return line({{"type", "item.completed"}, {"item", {{"type", "agent_message"}, {"text", text}}}});
    }
    static Json agyResult(const Json& result) { return line({{"event", "result"}, {"result", result}}); }
    // The steps of the program's next run.
    void turn(const char* program, const Json& steps, const Json& extra = Json::object())
    {
        // The list grows and is written out whole each time. After two calls the scenario holds
        // both turns, in the order of the runs.
        turns.push_back(steps);
        Json section = extra;
        // Set after `extra` is copied, so the extra keys cannot replace the steps.
        section["turns"] = turns;
        scenario({{program, section}});
    }
    Json turns = Json::array();

    DesignJob run(int count = 1, const QString& model = codexModel, const QString& size = QStringLiteral("square"),
                  const QString& brief = QStringLiteral("A quiet harbour at dawn, for the landing page"))
    {
        const DesignJob job = runner.enqueue(root, DesignRole::assets, brief, QStringLiteral("hero"), count, size, model);
        // `enqueue` returned a snapshot, so the state is looked up again by id on each poll. The
        // same lookup below returns the finished job.
        EXPECT_TRUE(waitUntil([&] { return !runner.job(job.id, root)->isActive(); }, 60000));
        return *runner.job(job.id, root);
    }
    QByteArray bytes(const QString& path) { return design.files.read(path); }
};

} // namespace

TEST_F(DesignJobProcessTest, CodexRunsInItsOwnGroupWithTheExactCommandAndCopiesThePNGItself)
{
    const QString png = source(QStringLiteral("hero.png"), picture(36, 24, "PNG"));
    // The fake writes straight to the job's destination, so no image has to be fetched from the
    // store.
    turn("codex", {line({{"type", "thread.started"}, {"thread_id", threadID}}),
                   copy(png, root + QStringLiteral("/assets/hero.png")), codexMessage(QStringLiteral("Saved."))});
    const DesignJob job = run();
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    ASSERT_EQ(DesignAssets::list(root).size(), 1u);
    EXPECT_EQ(DesignAssets::list(root)[0].width, 36);

    const Json start = starts().at(0);
    std::vector<std::string> argv = start["argv"].get<std::vector<std::string>>();
    const std::vector<std::string> head {"exec", "--json", "--skip-git-repo-check", "--sandbox", "danger-full-access",
                                         "-c", "sandbox_workspace_write.network_access=true",
                                         "-c", "shell_environment_policy.inherit=all"};
    // The head has 9 entries and the tail 6, so at least 15 are needed. With fewer, the two ranges
    // below would overlap or reach before the start of the list.
    ASSERT_GE(argv.size(), head.size() + 6);
    // Head and tail are compared apart, which leaves room for other arguments between them.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + long(head.size())), head);
    const std::vector<std::string> tail(argv.end() - 6, argv.end());
    EXPECT_EQ(tail[0], "--model");
    EXPECT_EQ(tail[1], "gpt-6-astra");
    EXPECT_EQ(tail[2], "-C");
    EXPECT_EQ(tail[3], root.toStdString());
    // By convention, "--" ends the options, so a prompt that starts with a dash is still read as
    // text.
    EXPECT_EQ(tail[4], "--");
    EXPECT_TRUE(QString::fromStdString(tail[5]).startsWith(QStringLiteral("Generate 1 original image(s)")));
    EXPECT_EQ(start["stdin"], "/dev/null");
    // A group id equal to the process id means that the child leads a group of its own. A signal
    // to that group reaches what the child started, but not the test program.
    EXPECT_EQ(start["pgid"], start["pid"]);
    EXPECT_EQ(start["cwd"], root.toStdString());
}

TEST_F(DesignJobProcessTest, ImagesLeftInCodexsStoreAreCopiedInNameOrder)
{
    // The folder is named by the thread id that the first scripted event announces.
    const QString store = codexHome + QStringLiteral("/generated_images/") + threadID + u'/';
    QDir().mkpath(store);
    // Written before the job started, or not a PNG: never taken.
    QFile older(store + QStringLiteral("a-old.png"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write(picture(8, 8, "PNG", Qt::black));
    // The bytes are flushed before the time is set, since a later write on close would make the
    // file look new again. If it were taken, "a-old" would sort before the "ig_" files and become
    // hero-1.
    older.flush();
    older.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    older.close();
    // Both pictures have the same size, so just their colour, and with it their bytes, shows which
    // one landed where.
    const QByteArray first = picture(20, 10, "PNG", Qt::red);
    const QByteArray second = picture(20, 10, "PNG", Qt::green);
    // The files arrive as ig_2, ig_0, ig_1. Name order gives ig_1 to hero-1 and ig_2 to hero-2.
    // The JPEG would sort first but is passed over, and the upper-case .PNG ending is accepted.
    turn("codex", {line({{"type", "thread.started"}, {"thread_id", threadID}}),
                   copy(source(QStringLiteral("s2.png"), second), store + QStringLiteral("ig_2.png")),
                   copy(source(QStringLiteral("jpg.jpg"), picture(20, 10, "JPG")), store + QStringLiteral("ig_0.jpg")),
                   copy(source(QStringLiteral("s1.png"), first), store + QStringLiteral("ig_1.PNG"))});
    const DesignJob job = run(2);
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    EXPECT_EQ(bytes(QStringLiteral("assets/hero-1.png")), first);
    EXPECT_EQ(bytes(QStringLiteral("assets/hero-2.png")), second);
}

TEST_F(DesignJobProcessTest, CodexFailuresCarryTheStartOfItsLastMessage)
{
    // 500 characters in two halves of different letters: the error must hold exactly the 300 x and
    // none of the y.
    const QString message = QString(300, u'x') + QString(200, u'y');
    turn("codex", {line({{"type", "thread.started"}, {"thread_id", threadID}}), codexMessage(message), {{"exit", 1}}});
    DesignJob job = run();
    EXPECT_EQ(job.status, DesignJob::Status::failed);
    EXPECT_EQ(job.error, QStringLiteral("Codex exited with status 1. ") + QString(300, u'x'));

    // A thread id that is no UUID names no folder of the store.
    const QString store = codexHome + QStringLiteral("/generated_images/a/b/");
    QDir().mkpath(store);
    // The image lies exactly where joining "a/b" to the store path would lead, so the job can fail
    // here only if the id itself is rejected.
    turn("codex", {line({{"type", "thread.started"}, {"thread_id", "a/b"}}),
                   copy(source(QStringLiteral("p.png"), picture(4, 4, "PNG")), store + QStringLiteral("ig.png"))});
    job = run();
    // The script sends no message this time, so the error ends with the space that would come
    // before one.
    EXPECT_EQ(job.error, QStringLiteral("Codex produced no complete set of requested PNG files. "));
    // The path is taken from the job, because the first job already holds the name "hero" and this
    // one gets another.
    EXPECT_FALSE(design.files.exists(job.destinations().first()));
}

TEST_F(DesignJobProcessTest, AnAgyJPEGBecomesAPNGOfTheSameSizeAndTheStagingFolderGoes)
{
    const QString staged = root + QStringLiteral("/assets/.agy/hero.jpg");
    turn("agy", {line({{"event", "init"}, {"conversation_id", "conv-1"}}),
                 copy(source(QStringLiteral("hero.jpg"), picture(45, 30, "JPG")), staged),
                 agyResult({{"status", "SUCCESS"}, {"response", "Made it."}})});
    const DesignJob job = run(1, agyModel, QStringLiteral("landscape"));
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    // Naming the format makes a JPEG that was merely renamed fail to decode, which would give an
    // empty size.
    const QImage image = QImage::fromData(bytes(QStringLiteral("assets/hero.png")), "PNG");
    EXPECT_EQ(image.size(), QSize(45, 30));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/assets/.agy")));

    const Json start = starts().at(0);
    const std::vector<std::string> argv = start["argv"].get<std::vector<std::string>>();
    // The flag -p, the prompt and the nine arguments compared below.
    ASSERT_EQ(argv.size(), 11u);
    EXPECT_EQ(argv[0], "-p");
    // The size "landscape" reaches agy as words in the prompt, not as an option.
    EXPECT_TRUE(QString::fromStdString(argv[1]).contains(QStringLiteral("AspectRatio: 3:2.")));
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 2, argv.end()),
              (std::vector<std::string> {"--output-format", "stream-json", "--print-timeout", "0s", "--add-dir",
                                         root.toStdString(), "--dangerously-skip-permissions", "--model",
                                         "gemini-3-pro"}));
    EXPECT_EQ(start["stdin"], "/dev/null");
    EXPECT_EQ(start["pgid"], start["pid"]);
}

TEST_F(DesignJobProcessTest, AStagedPNGIsCopiedAsItIsAndAnExistingDestinationIsKept)
{
    const QByteArray png = picture(12, 9, "PNG", Qt::blue);
    const QByteArray own = picture(12, 9, "PNG", Qt::yellow);
    // The program makes hero-1.png itself and also stages a hero-1.jpg, and the finished file
    // wins. The staged hero-2.jpg holds PNG bytes, so its content and not its name decides that it
    // is copied unchanged.
    turn("agy", {copy(source(QStringLiteral("own.png"), own), root + QStringLiteral("/assets/hero-1.png")),
                 copy(source(QStringLiteral("other.png"), picture(12, 9, "PNG")), root + QStringLiteral("/assets/.agy/hero-1.jpg")),
                 copy(source(QStringLiteral("png.jpg"), png), root + QStringLiteral("/assets/.agy/hero-2.jpg"))});
    const DesignJob job = run(2, agyModel);
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    EXPECT_EQ(bytes(QStringLiteral("assets/hero-1.png")), own);
    EXPECT_EQ(bytes(QStringLiteral("assets/hero-2.png")), png);
}

TEST_F(DesignJobProcessTest, AStagedFileThatIsNoPNGOrJPEGFailsTheJob)
{
    const QString message = QStringLiteral("Here is your image.");
    // GIF bytes under a .jpg name get past a check of the name but not one of the content.
    turn("agy", {copy(source(QStringLiteral("hero.gif"), gifPicture()), root + QStringLiteral("/assets/.agy/hero.jpg")),
                 agyResult({{"response", message}})});
    const DesignJob job = run(1, agyModel);
    EXPECT_EQ(job.status, DesignJob::Status::failed);
    EXPECT_EQ(job.error, QStringLiteral("Invalid generated image: hero.jpg. ") + message);
    // Staging is cleared after a failure too, not just after a success.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/assets/.agy")));

    // The staging folder stays while it holds files of its own; only the job's staging names go.
    design.files.writeText(QStringLiteral("mine"), QStringLiteral("assets/.agy/notes.txt"));
    // The first job keeps the name "hero", so this one is hero-2 and stages under that name. Its
    // file is removed although the program exits with 2, and a .png ending counts as a staging
    // name as well.
    turn("agy", {copy(source(QStringLiteral("exit.jpg"), picture(4, 4, "JPG")), root + QStringLiteral("/assets/.agy/hero-2.png")),
                 agyResult({{"error", "quota"}}), {{"exit", 2}}});
    // With no response in the result, the text of its `error` field follows the exit status.
    EXPECT_EQ(run(1, agyModel).error, QStringLiteral("agy exited with status 2. quota"));
    EXPECT_EQ(QDir(root + QStringLiteral("/assets/.agy")).entryList(QDir::Files), QStringList {QStringLiteral("notes.txt")});
}

TEST_F(DesignJobProcessTest, NewJPEGsOfTheConversationsBrainFolderAreConvertedInOrder)
{
    const QString brain = home() + QStringLiteral("/.gemini/antigravity-cli/brain/conv-7/");
    const QByteArray first = picture(16, 8, "JPG", Qt::red);
    const QByteArray second = picture(16, 8, "JPG", Qt::green);
    // The files arrive as b, a, c, and two are wanted: image_a becomes hero-1 and image_b hero-2.
    turn("agy", {line({{"event", "init"}, {"conversation_id", "conv-7"}}),
                 copy(source(QStringLiteral("b.jpg"), second), brain + QStringLiteral("image_b.jpg")),
                 copy(source(QStringLiteral("a.jpg"), first), brain + QStringLiteral("image_a.jpg")),
                 copy(source(QStringLiteral("c.jpeg"), first), brain + QStringLiteral("image_c.jpeg"))});
    DesignJob job = run(2, agyModel);
    EXPECT_EQ(job.status, DesignJob::Status::done) << job.error.value_or(QString()).toStdString();
    const QImage one = QImage::fromData(bytes(QStringLiteral("assets/hero-1.png")), "PNG");
    const QImage two = QImage::fromData(bytes(QStringLiteral("assets/hero-2.png")), "PNG");
    // JPEG does not keep colours exactly, so the centre pixel is held to a threshold. Pure red has
    // no green and pure green no red, so swapped images would fail.
    EXPECT_GT(one.pixelColor(8, 4).red(), 200);
    EXPECT_GT(two.pixelColor(8, 4).green(), 200);

    // ".." names no conversation.
    turn("agy", {line({{"event", "init"}, {"conversation_id", ".."}}),
                 copy(source(QStringLiteral("d.jpg"), second), home() + QStringLiteral("/.gemini/antigravity-cli/image.jpg"))});
    job = run(1, agyModel);
    EXPECT_EQ(job.error, QStringLiteral("The image job did not produce all requested PNG files. "));
}

TEST_F(DesignJobProcessTest, APromptPastTheArgumentLimitFailsTheJobLikeAFailedLaunch)
{
    // 140 * 1024 is 143360 one-byte characters, more than the 131072 bytes that Linux with 4 KiB
    // pages allows for a single argument.
    const DesignJob job = run(1, codexModel, QStringLiteral("square"), QString(140 * 1024, u'b'));
    EXPECT_EQ(job.status, DesignJob::Status::failed);
    EXPECT_FALSE(job.error.value_or(QString()).isEmpty());
    // No start in the log means that the program never ran, so the failure comes from the launch
    // itself.
    EXPECT_TRUE(starts().empty());
}

TEST_F(DesignJobProcessTest, TheQuitStopsAChildThatIgnoresItTogetherWithWhatItStarted)
{
    // An ignored signal stays ignored across exec, so the sleep ignores TERM just as the shell
    // did. With `ignoreTerm` the fake does too, so a polite request ends neither of them.
    turn("codex", {{{"spawn", {"/bin/sh", "-c", "trap '' TERM; exec sleep 300"}}}, {{"wait", true}}},
         {{"ignoreTerm", true}});
    const DesignJob job = runner.enqueue(root, DesignRole::assets, QStringLiteral("A quiet harbour at dawn, for the page"),
                                         QStringLiteral("hero"), 1, QStringLiteral("square"), codexModel);
    // Waiting for the child's entry makes sure that both processes exist before their ids are
    // read. `run` would not do here, as it waits for the job to end.
    ASSERT_TRUE(waitUntil([&] { return !fakeLog(log(), "child").empty(); }, 30000));
    const qint32 agent = starts().at(0)["pid"].get<qint32>();
    const qint32 child = fakeLog(log(), "child").at(0)["pid"].get<qint32>();

    runner.interruptAll();
    AgentProcessPolicy::terminateAll();
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_TRUE(waitUntil([&] { return processGone(agent) && processGone(child); }, 20000));
    // The 20 seconds above just end the polling, while this is the limit that counts. The sleep
    // lasts 300 seconds, so it cannot have ended by itself.
    EXPECT_LT(quitting.elapsed(), 6000);
    EXPECT_EQ(runner.job(job.id, root)->status, DesignJob::Status::interrupted);
}
