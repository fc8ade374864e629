// The day's digest: built once per day and selector, cached in its own
// file, spoken by the store's speaker or with the fallback text.

#include "app/PhoneAPI/DailyDigestStore.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/Project.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Answers every digest and counts how often it was asked.
class CountingSpeaker : public DailySpeaker {
public:
    explicit CountingSpeaker(bool fails = false)
        : m_fails(fails)
    {
    }
    QString speak(const QString& facts) const override
    {
        // Counted before the throw, so a failed attempt shows up in the count as well.
        ++count;
        lastFacts = facts;
        if (m_fails)
            throw Error("no engine");
        return QStringLiteral("დღეს ერთი commit იყო.");
    }
    // speak() is const, so what it records has to be mutable.
    mutable std::atomic<int> count = 0;
    // The tests read this after wait() has returned, when the digest that wrote it is finished.
    mutable QString lastFacts;

private:
    bool m_fails;
};

// Gives each test a temporary folder with a one-commit repository, a counting git and a cache
// directory. Comparing the git runs and speaker calls before and after a request tells a digest
// that was built from one that came out of the cache.
class DailyDigestStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Real git behind a wrapper that counts its runs.
        const QString bin = dir.path() + "/bin";
        QDir().mkpath(bin);
        QFile wrapper(bin + "/git");
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        // Each run appends one line to git.log. The real git is called by its full path because
        // the wrapper's folder comes first in PATH, and a bare "git" would start the wrapper again
        // without end.
        wrapper.write(
            QString("#!/bin/sh\necho run >> '%1/git.log'\nexec /usr/bin/git \"$@\"\n").arg(dir.path()).toUtf8());
        wrapper.close();
        // The script has to be executable, or the search through PATH would pass over it.
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept so that TearDown can put it back; PATH belongs to the whole process and would reach
        // later tests.
        previousPath = qgetenv("PATH");
        qputenv("PATH", (bin + ":" + QString::fromUtf8(previousPath)).toUtf8());

        shop.name = "Shop";
        shop.path = dir.path() + "/shop";
        QDir().mkpath(shop.path);
        git({ "init", "-q" });
        // An empty commit is enough for the digest. Its trailer is where the "builder" thread in
        // the expected facts comes from.
        git({ "commit", "-q", "--allow-empty", "-m", "Add the cart\n\nMirovanti-Thread: builder" });
        gitRuns = 0;
        // Drops whatever the two commands above logged, so that gitLog() counts only the runs a
        // test causes.
        QFile::remove(dir.path() + "/git.log");
    }

    void TearDown() override
    {
        qputenv("PATH", previousPath);
        test::installSignedInEngines();
    }

    void git(const QStringList& arguments)
    {
        // The name, email and signing choice are passed on the command line, so the commit does
        // not depend on the git settings of the machine.
        const HostGitResult result = LocalHost::shared().gitBlocking(
            QStringList { "-c", "user.name=N", "-c", "user.email=n@example.org", "-c", "commit.gpgsign=false" }
                + arguments,
            shop.path, {});
        ASSERT_EQ(result.exitCode, 0) << result.stderr.toStdString();
    }

    // One line stands for one run, and a log that does not exist yet counts as zero.
    int gitLog() const
    {
        QFile log(dir.path() + "/git.log");
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    }

    // An empty project list stands for the shop alone. Stores made in one test share a cache
    // directory, so a second store finds the files of the first unless it is asked to refresh.
    std::unique_ptr<DailyDigestStore> makeStore(
        std::shared_ptr<const DailySpeaker> speaker, std::vector<Project> projects = {})
    {
        if (projects.empty())
            projects = { shop };
        DailyDigestStore::Options options;
        options.speaker = std::move(speaker);
        options.directory = dir.path() + "/daily";
        // The projects are copied into the function, while the entries below are looked up in the
        // fixture at each call, so the store must not outlive the fixture.
        options.projects = [projects] { return projects; };
        options.entries = [this](const Project& project) { return entries.value(project.id.toString(), {}); };
        return std::make_unique<DailyDigestStore>(std::move(options));
    }

    static Json wait(QFuture<Json> future)
    {
        // If the future does not finish in time, the test fails here and gets a null value back,
        // instead of blocking in result().
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.isFinished() ? future.result() : Json();
    }

    // Gives null for a file that cannot be opened and a discarded value for broken JSON, without
    // throwing, so contains() is simply false for both.
    static Json readJson(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
    }

    QTemporaryDir dir;
    QByteArray previousPath;
    Project shop;
    int gitRuns = 0;
    // Conversations by project id; a project without a key here has none.
    QHash<QString, std::vector<PhoneStatus::Entry>> entries;
};

// Taken once when the program starts, so all requests that use it ask for the same day.
const QDateTime today = QDateTime::currentDateTime();

} // namespace

TEST_F(DailyDigestStoreTest, ADayIsBuiltOnceUntilARefresh)
{
    const auto speaker = std::make_shared<CountingSpeaker>();
    const auto store = makeStore(speaker);
    const Json first = wait(store->digest(today, std::nullopt, false));
    EXPECT_EQ(first.at("spoken"), "დღეს ერთი commit იყო.");
    EXPECT_EQ(first.at("day"), DailyDigestStore::format(today, "yyyy-MM-dd").toStdString());
    // The raw facts stay out of the answer but are kept in the cache file, as the check on the
    // file below shows.
    EXPECT_FALSE(first.contains("raw"));
    ASSERT_EQ(first.at("projects").size(), 1u);
    const Json& facts = first.at("projects")[0];
    EXPECT_EQ(facts.at("name"), "Shop");
    EXPECT_EQ(facts.at("commits")[0].at("thread"), "builder");
    // The speaker gets plain text: the day, then a heading for the project and its commits, with
    // the thread taken from the trailer.
    EXPECT_EQ(speaker->lastFacts,
        "დღე: " + DailyDigestStore::format(today, "yyyy-MM-dd")
            + "\n\nპროექტი Shop:\n- commit-ები (1):\n  • Add the cart [თრედი: builder]");
    EXPECT_EQ(gitLog(), 1);

    const Json second = wait(store->digest(today, std::nullopt, false));
    // Comparing the whole object covers the build time too, so a digest that was quietly rebuilt
    // later could be told apart.
    EXPECT_EQ(second, first) << "the same digest, with the same time";
    EXPECT_EQ(speaker->count, 1);
    EXPECT_EQ(gitLog(), 1);

    const QString file = store->cacheFile(today, std::nullopt);
    EXPECT_EQ(QFileInfo(file).fileName(), DailyDigestStore::format(today, "yyyy-MM-dd") + ".json");
    EXPECT_EQ(readJson(file).at("raw"), speaker->lastFacts.toStdString());

    // The last argument asks for a refresh, which passes over the cache: both the speaker and git
    // run a second time.
    wait(store->digest(today, std::nullopt, true));
    EXPECT_EQ(speaker->count, 2);
    EXPECT_EQ(gitLog(), 2);
}

TEST_F(DailyDigestStoreTest, CacheFileNames)
{
    // Letters and digits stay, and other characters become the percent-encoded bytes of their
    // UTF-8 form: the space turns into %20 and the slash into %2F, so a selector cannot name a
    // subfolder.
    EXPECT_EQ(DailyDigestStore::fileSelector("my app/web"), "my%20app%2Fweb");
    // Stricter than usual URL encoding, which leaves the dash, dot and underscore as they are.
    EXPECT_EQ(DailyDigestStore::fileSelector("a-b.c_1"), "a%2Db%2Ec%5F1");
    // Letters of other scripts count as letters and are not encoded.
    EXPECT_EQ(DailyDigestStore::fileSelector("მაღაზია2"), "მაღაზია2");
    EXPECT_EQ(DailyDigestStore::fileSelector("é"), "é");
    EXPECT_EQ(DailyDigestStore::fileSelector("e\u0301"), "e\u0301") << "a combining mark stays";
    // A symbol is not a letter, so its three UTF-8 bytes E2 82 AC are written out one by one.
    EXPECT_EQ(DailyDigestStore::fileSelector("€"), "%E2%82%AC");
    // Half of a surrogate pair is no valid character, and with nothing else in the selector a
    // fixed word takes its place.
    EXPECT_EQ(DailyDigestStore::fileSelector(QString(QChar(0xD800))), "project");
    const auto store = makeStore(nullptr);
    const QDateTime day(QDate(2026, 5, 4), QTime(15, 0));
    EXPECT_EQ(QFileInfo(store->cacheFile(day, "my app/web")).fileName(), "2026-05-04-my%20app%2Fweb.json");
    EXPECT_EQ(QFileInfo(store->cacheFile(day, "")).fileName(), "2026-05-04.json");
    EXPECT_EQ(QFileInfo(store->cacheFile(day, std::nullopt)).fileName(), "2026-05-04.json");
}

TEST_F(DailyDigestStoreTest, AnOlderCacheFileIsRebuiltAndAnUnreadableOneSetAside)
{
    const auto speaker = std::make_shared<CountingSpeaker>();
    const auto store = makeStore(speaker);
    const QString file = store->cacheFile(today, std::nullopt);
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Valid JSON, but without the "raw" key that current files hold; that alone has to cause a
        // rebuild.
        old.write(R"({"day":"x","at":"09:00","spoken":"old","projects":[]})");
    }
    EXPECT_EQ(wait(store->digest(today, std::nullopt, false)).at("spoken"), "დღეს ერთი commit იყო.");
    EXPECT_EQ(speaker->count, 1);
    EXPECT_TRUE(readJson(file).contains("raw"));

    {
        // The inner scope closes the file, so its content is on disk before the store reads it.
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{not json");
    }
    wait(store->digest(today, std::nullopt, false));
    EXPECT_EQ(speaker->count, 2);
    EXPECT_TRUE(readJson(file).contains("raw"));
    const QStringList aside = QDir(QFileInfo(file).path()).entryList({ "*.unreadable-*" }, QDir::Files);
    // Exactly one file: the unreadable one was moved away, while the older one before it was
    // replaced without a copy.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(file).path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside file keeps its bytes unchanged, so nothing that was in it is lost.
    EXPECT_EQ(kept.readAll(), "{not json");
}

TEST_F(DailyDigestStoreTest, WithoutASpeakerTheFactsAreSpokenWithTheFallback)
{
    // With no speaker given and none of the three engines installed, there is nobody to write the
    // summary.
    EngineAvailability::install(std::make_unique<EngineAvailability>(
        std::vector<EngineStatus> { EngineStatus::notInstalled(HarnessProvider::claude),
            EngineStatus::notInstalled(HarnessProvider::codex), EngineStatus::notInstalled(HarnessProvider::gemini) }));
    const auto store = makeStore(nullptr);
    const Json payload = wait(store->digest(today, std::nullopt, false));
    const Json cached = readJson(store->cacheFile(today, std::nullopt));
    const std::string raw = cached.at("raw");
    // The fallback is the raw facts followed by a fixed sentence saying that no summary could be
    // made.
    EXPECT_EQ(payload.at("spoken"), raw + "\n\nშეჯამების გენერაცია ვერ მოხერხდა; ზემოთ მოცემულია დღის ფაქტები.");

    const auto failing = std::make_shared<CountingSpeaker>(true);
    // Refreshes because the first store has already cached this day in the shared directory;
    // without it the failing speaker would not be asked. A speaker that throws must lead to the
    // same text as no speaker, after a single attempt.
    EXPECT_EQ(wait(makeStore(failing)->digest(today, std::nullopt, true)).at("spoken"), payload.at("spoken"));
    EXPECT_EQ(failing->count, 1);
}

TEST_F(DailyDigestStoreTest, SelectorsNamesIdsAndNothing)
{
    Project other;
    // Named after the shop's id on purpose, so one selector matches the shop by id and this
    // project by name, and both must come back.
    other.name = uuidText(shop.id);
    other.path = dir.path() + "/missing";
    Project quiet;
    quiet.name = "Quiet";
    quiet.path = dir.path() + "/missing";
    PhoneStatus::Entry working;
    working.title = "Builder";
    // A busy conversation is a fact in itself, so this project appears although its path does not
    // exist.
    working.busy = true;
    entries.insert(other.id.toString(), { working });
    const auto speaker = std::make_shared<CountingSpeaker>();
    const auto store = makeStore(speaker, { shop, other, quiet });

    const auto names = [](const Json& payload) {
        QStringList found;
        for (const Json& project : payload.at("projects"))
            found << QString::fromStdString(project.at("name"));
        return found;
    };
    EXPECT_EQ(names(wait(store->digest(today, uuidText(shop.id), false))), QStringList({ "Shop", uuidText(shop.id) }));
    // The selector matches, but the project has neither commits nor conversations, so it is left
    // out of the list.
    EXPECT_EQ(names(wait(store->digest(today, "Quiet", false))), QStringList());
    const Json none = wait(store->digest(today, "Nobody", false));
    EXPECT_EQ(none.at("spoken"), "");
    EXPECT_EQ(none.at("projects"), Json::array());
    EXPECT_FALSE(QFile::exists(store->cacheFile(today, "Nobody"))) << "a text that names no project keeps no file";
    // The owner's alone: read and write for the file, and the folder's list.
    EXPECT_EQ(QFileInfo(store->cacheFile(today, uuidText(shop.id))).permissions() & 0x7077, 0x6000);
    // The mask skips 0x0700, Qt's bits for the current user, and keeps those of owner, group and
    // others. 0x7000 is read, write and enter for the owner and nothing for the rest; the file
    // above has 0x6000, read and write.
    EXPECT_EQ(QFileInfo(dir.path() + "/daily").permissions() & 0x7077, 0x7000);
    EXPECT_EQ(names(wait(store->digest(today, std::nullopt, false))), QStringList({ "Shop", uuidText(shop.id) }));
    // The two are the request by id and the one for the whole day; "Quiet" and "Nobody" had no
    // facts to speak of.
    EXPECT_EQ(speaker->count, 2) << "the days without facts speak nothing";
}

TEST_F(DailyDigestStoreTest, AProjectOnAServerIsNotReadFromThisComputer)
{
    // A repository with a commit of today sits at the server project's path.
    Project remote = shop;
    remote.hostID = "server-1";
    PhoneStatus::Entry working;
    working.title = "Builder";
    working.busy = true;
    entries.insert(remote.id.toString(), { working });
    const auto speaker = std::make_shared<CountingSpeaker>();
    const auto store = makeStore(speaker, { remote });
    const Json payload = wait(store->digest(today, std::nullopt, false));
    ASSERT_EQ(payload.at("projects").size(), 1u);
    const Json& facts = payload.at("projects")[0];
    EXPECT_EQ(facts.at("commits"), Json::array());
    EXPECT_EQ(facts.at("open"), Json::array({ "Builder" }));
    // The default of false turns a missing key into a failed check rather than an exception.
    EXPECT_EQ(facts.value("onServer", false), true);
    EXPECT_EQ(gitLog(), 0);
    // The spoken summary is told that only the conversations were read.
    const QStringList lines = speaker->lastFacts.split(u'\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("პროექტი Shop:"));
    ASSERT_NE(heading, -1) << speaker->lastFacts.toStdString();
    // The notice has to come directly under the project's heading. value() gives an empty string
    // past the end of the list, so a missing line fails the check without a crash.
    EXPECT_EQ(lines.value(heading + 1), DailyDigest::serverLine) << speaker->lastFacts.toStdString();
    EXPECT_EQ(lines.count(DailyDigest::serverLine), 1);
}

TEST_F(DailyDigestStoreTest, TheDefaultSpeakerAsksTheLeadProjectsEngine)
{
    // The fake engines on the login shell's search path, every engine ready.
    clearStandardDefaults();
    const QString fakes = QFileInfo(fake("claude")).path();
    const QByteArray previousShell = qgetenv("SHELL");
    // The counting git stays first, then the fake engines, then the system folders the scripts
    // need.
    qputenv("PATH", (dir.path() + "/bin:" + fakes + ":/usr/bin:/bin").toUtf8());
    qputenv("SHELL", fake("login-shell").toUtf8());
    // Has to follow the changes to PATH and SHELL, since it reads the search path anew from them.
    ShellEnvironment::refreshPath();
    const QString log = dir.path() + "/engine.log";
    qputenv("FAKE_LOG", log.toUtf8());
    qputenv("FAKE_SCENARIO", (dir.path() + "/scenario.json").toUtf8());
    {
        QFile scenario(dir.path() + "/scenario.json");
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        // Only claude is given an answer, so getting this text back shows which of the three ready
        // engines was asked.
        scenario.write(R"({"claude": {"naming": [{"stdout": "დღეს კალათა დაემატა."}]}})");
    }
    std::vector<EngineStatus> ready;
    for (const HarnessProvider provider :
        { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini }) {
        // Starts from "not installed" and becomes ready by gaining an executable and a signed-in
        // account.
        EngineStatus status = EngineStatus::notInstalled(provider);
        status.executable = fakes + "/" + toString(provider);
        status.accounts.push_back({ QUuid::createUuid(), EngineStatus::SignIn::yes });
        ready.push_back(status);
    }
    EngineAvailability::install(std::make_unique<EngineAvailability>(ready));

    const auto store = makeStore(nullptr);
    EXPECT_EQ(wait(store->digest(today, std::nullopt, false)).at("spoken"), "დღეს კალათა დაემატა.");
    const std::vector<Json> runs = fakeLog(log, "naming");
    ASSERT_EQ(runs.size(), 1u);
    const std::string raw = readJson(store->cacheFile(today, std::nullopt)).at("raw");
    // The prompt is the instruction followed directly by the same raw facts that the cache file
    // keeps.
    EXPECT_EQ(
        QString::fromStdString(runs[0].at("prompt")), ClaudePrintSpeaker::instruction() + QString::fromStdString(raw));
    const std::vector<Json> starts = fakeLog(log, "start");
    ASSERT_EQ(starts.size(), 1u);
    // Pins the whole command line, so an added, dropped or reordered argument fails here.
    EXPECT_EQ(starts[0].at("argv"), Json::parse(R"(["-p", "--model", "haiku", "--tools", "", "--permission-mode",
        "bypassPermissions", "--no-session-persistence", "--max-budget-usd", "0.05"])"));
    EXPECT_TRUE(QString::fromStdString(starts[0].at("cwd")).contains("/mirovanti-summary-"));

    // These variables would be passed on to processes started by later tests.
    qunsetenv("FAKE_LOG");
    qunsetenv("FAKE_SCENARIO");
    qputenv("SHELL", previousShell);
    ShellEnvironment::refreshPath();
}
