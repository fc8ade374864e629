// The Codex models read from an account's cache file and the agy models
// listed by the fake `agy models`.

#include "tests/support/FakeEngines.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "core/Host/LocalHost.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using namespace mirovanti;
using namespace mirovanti::test;

// Each test has a temporary folder of its own as the Codex home, so a catalogue remembered for
// another test's path can't answer here. The home itself doesn't exist until the first cache file
// is written.
class CodexCatalogue : public ::testing::Test {
protected:
    QString codexHome() const { return folder.path() + "/codex"; }
    // Replaces the whole cache file. The file object closes at the end of the function, so the
    // text is on disk when the caller reads it. A failed assertion leaves only this helper, not
    // the test that called it.
    void writeCache(const QByteArray& json) const
    {
        QDir().mkpath(codexHome());
        QFile file(codexHome() + "/models_cache.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }
    static QStringList slugsOf(const std::vector<CodexModels::Model>& models)
    {
        QStringList out;
        for (const auto& model : models)
            out << model.slug;
        return out;
    }

    QTemporaryDir folder;
};

class AgyCatalogue : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakePrograms();
        ShellEnvironment::refreshPath(); // the login shell's path is kept for the process
    }
    // Polls the catalogue until its listing has settled, then returns the settled one. The check
    // inside is an EXPECT because an ASSERT can't be used in a function that returns a value.
    static GeminiModels::Catalog listed(const QString& home, const Environment& environment)
    {
        EXPECT_TRUE(waitUntil([&] {
            return GeminiModels::catalog(home, environment).discovery.state
                != GeminiModels::Discovery::State::discovering;
        }, 30000));
        return GeminiModels::catalog(home, environment);
    }
    // A state other than unavailable becomes a text of its own, so a comparison with an expected
    // reason fails readably instead of showing an empty message.
    static QString unavailableText(const GeminiModels::Discovery& discovery)
    {
        return discovery.state == GeminiModels::Discovery::State::unavailable ? discovery.message : QString("(not unavailable)");
    }
};

TEST_F(CodexCatalogue, WithoutACacheFileTheBuiltInListIsUnverified)
{
    const auto catalog = CodexModels::catalog(codexHome());
    EXPECT_FALSE(catalog.verified);
    EXPECT_EQ(slugsOf(catalog.models),
              QStringList({"gpt-6-astra", "gpt-6-sol", "gpt-6-luna", "gpt-5.6-sol", "gpt-5.6-terra", "gpt-5.6-luna"}));
    EXPECT_EQ(catalog.models.front().name, "GPT-6-Astra");
    EXPECT_EQ(catalog.models.front().detail, "Unverified — not read from this account");
    // The built-in names appear only in the full catalogue; the list of available models stays
    // empty until the account's file has been read.
    EXPECT_TRUE(CodexModels::available(codexHome()).empty());
    EXPECT_EQ(CodexModels::label("gpt-6-astra", codexHome()), "gpt-6-astra") << "the built-in names are not labels";
    EXPECT_EQ(CodexModels::efforts("gpt-6-astra", codexHome()), QStringList({"low", "medium", "high", "xhigh"}));
    writeCache("not json");
    EXPECT_FALSE(CodexModels::catalog(codexHome()).verified) << "an unreadable file is no list";
}

TEST_F(CodexCatalogue, AnEmptyOrHiddenListIsStillTheAccountsList)
{
    // One list has no models and the other only a hidden one. Both count as read, so the answer is
    // an empty list and not the built-in one.
    for (const QByteArray& json : {QByteArray(R"({"models":[]})"),
                                   QByteArray(R"({"models":[{"slug":"a","visibility":"hide"}],"other":1})")}) {
        writeCache(json);
        const auto catalog = CodexModels::catalog(codexHome());
        EXPECT_TRUE(catalog.verified) << json.toStdString();
        EXPECT_TRUE(catalog.models.empty()) << json.toStdString();
    }
}

TEST_F(CodexCatalogue, ListedModelsInPriorityOrder)
{
    // The two entries with priority 0 would come first but are dropped, one for its empty slug and
    // one as hidden. That leaves "first" with 1, then "b" and "a", which share 2 and keep the
    // file's order. "late" has no priority and still lands after them and before "tie" with 99.
    writeCache(R"({"models":[
        {"slug":"late"},
        {"slug":"b","display_name":"Model B","priority":2,"description":"Second",
         "supported_reasoning_levels":[{"effort":"low"},{"nothing":1},{"effort":"high"}],"default_reasoning_level":"high"},
        {"slug":"","priority":0},
        {"slug":"a","priority":2,"supported_reasoning_levels":[],"default_reasoning_level":"medium"},
        {"slug":"first","priority":1,"visibility":"list"},
        {"slug":"gone","priority":0,"visibility":"hide"},
        {"slug":"tie","priority":99}
    ]})");
    const auto catalog = CodexModels::catalog(codexHome());
    EXPECT_TRUE(catalog.verified);
    EXPECT_EQ(slugsOf(catalog.models), QStringList({"first", "b", "a", "late", "tie"}));
    const CodexModels::Model& b = catalog.models[1];
    // The level entry without an effort is skipped, so three entries give two efforts.
    EXPECT_EQ(b, (CodexModels::Model {"b", "Model B", "Second", {"low", "high"}, "high", true}));
    EXPECT_EQ(catalog.models[2].name, "a") << "named by its slug";
    EXPECT_EQ(catalog.models[2].defaultEffort, "medium");
    // An empty list of levels falls back to the four general efforts, while a model with levels of
    // its own offers just those.
    EXPECT_EQ(CodexModels::efforts("a", codexHome()), QStringList({"low", "medium", "high", "xhigh"}));
    EXPECT_EQ(CodexModels::efforts("b", codexHome()), QStringList({"low", "high"}));
    EXPECT_EQ(CodexModels::label("b", codexHome()), "Model B");
}

TEST_F(CodexCatalogue, TheFileIsReadAgainOnlyWhenItsDateOrSizeChanges)
{
    writeCache(R"({"models":[{"slug":"one"}]})");
    const QString file = codexHome() + "/models_cache.json";
    // Taken before the rewrite, so that the second file can be given the date of the first.
    const QDateTime stamp = QFileInfo(file).lastModified();
    EXPECT_EQ(slugsOf(CodexModels::available(codexHome())), QStringList {"one"});
    // "one" and "two" are equally long, so the file keeps its size and only the date could give
    // the change away.
    writeCache(R"({"models":[{"slug":"two"}]})");
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(stamp, QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_EQ(slugsOf(CodexModels::available(codexHome())), QStringList {"one"}) << "same size and date";
    // The same file reached by another spelling of its folder is read afresh. This also shows that
    // the disk does hold "two", so the answer before it came from memory.
    EXPECT_EQ(slugsOf(CodexModels::available(codexHome() + "/")), QStringList {"two"}) << "another text, another entry";
    writeCache(R"({"models":[{"slug":"three"}]})");
    // The longer slug changes the size, so the new file is noticed even where the file system's
    // clock is too coarse to show a new date.
    EXPECT_EQ(slugsOf(CodexModels::available(codexHome())), QStringList {"three"});
}

TEST(AgyListing, OnlySlugLinesWithANameCount)
{
    // The header fails as a slug because of its capital letter. Of two lines with one slug the
    // first wins. A line is split at its first tab and both halves are trimmed, so the name of
    // "m-1.5" keeps its inner tab, and a name of blanks alone counts as missing. The Unicode line
    // separator ends a line too, which makes "last" an entry of its own.
    const auto models = GeminiModels::parseListing("Model\tName\r\n\n"
                                                   "gemini-x\tGemini X\n"
                                                   "gemini-x\tSecond name\n"
                                                   "Capital\tNo\n"
                                                   "has space\tNo\n"
                                                   ".dot\tNo\n"
                                                   "no-tab\n"
                                                   "empty-name\t  \t\n"
                                                   "  m-1.5 \t Name\twith tab \u2028last\tLast");
    EXPECT_EQ(models, (std::vector<GeminiModels::Model> {{"gemini-x", "Gemini X", {}},
                                                         {"m-1.5", "Name\twith tab", {}},
                                                         {"last", "Last", {}}}));
}

TEST_F(AgyCatalogue, TheFirstCallAnswersTheBuiltInListWhileAgyLists)
{
    // The raw string needs the delimiter j because the model's name ends in a parenthesis followed
    // by a quote, which would close a plain one.
    scenario(Json::parse(R"j({"agy": {"models": ["gemini-4-argon-high\tGemini 4 Argon (High)"]}})j"));
    const QString home = dir.path() + "/agy-home";
    const Environment environment {{"HOME", home}};
    // This has to be the first call for this home, since it is the one that starts the listing.
    // Once that is done, the single listed model replaces all 13 built-in ones.
    const auto first = GeminiModels::catalog(home, environment);
    EXPECT_EQ(first.discovery.state, GeminiModels::Discovery::State::discovering);
    EXPECT_EQ(first.models.size(), 13u);
    EXPECT_EQ(first.models.front().slug, "gemini-4-argon-medium");
    const auto later = listed(home, environment);
    EXPECT_EQ(later.discovery.state, GeminiModels::Discovery::State::listed) << unavailableText(later.discovery).toStdString();
    EXPECT_EQ(later.models, (std::vector<GeminiModels::Model> {{"gemini-4-argon-high", "Gemini 4 Argon (High)", {}}}));
}

TEST_F(AgyCatalogue, FailedListingsSayWhy)
{
    // The fake prints a valid line before it exits with 2, so output from a failed run must not
    // pass for a list.
    scenario(Json::parse(R"({"agy": {"modelsSteps": [{"stdout": "gemini-x\tX"}, {"exit": 2}]}})"));
    const QString home = dir.path() + "/exits";
    EXPECT_EQ(unavailableText(GeminiModels::refreshNow(home, {}, LocalHost::shared())), "agy models exited 2");
    // The failure is kept for this home: the catalogue gives the same reason without going back to
    // discovering.
    const auto after = GeminiModels::catalog(home, {});
    EXPECT_EQ(after.models.size(), 13u) << "the built-in list answers";
    EXPECT_EQ(unavailableText(after.discovery), "agy models exited 2");

    // A run that ends well but names no model is a failure as well, with its own message. Each
    // case uses a new home, so no earlier result can answer for it.
    scenario(Json::parse(R"({"agy": {"models": []}})"));
    EXPECT_EQ(unavailableText(GeminiModels::refreshNow(dir.path() + "/empty", {}, LocalHost::shared())),
              "agy models listed nothing for this account");

    // The fake sleeps for 60 s against a limit of 1 s. The bound of 20 s below leaves room for a
    // busy machine and still fails if the sleep is waited out.
    scenario(Json::parse(R"({"agy": {"modelsSteps": [{"sleep": 60}]}})"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(unavailableText(GeminiModels::refreshNow(dir.path() + "/hangs", {}, LocalHost::shared(),
                                                       std::chrono::milliseconds(1000))),
              "agy models did not answer within 1 s");
    EXPECT_LT(clock.elapsed(), 20000) << "the time limit ends the run";
}

TEST_F(AgyCatalogue, WithoutAgyNothingRuns)
{
    // The process keeps the login shell's path it last probed: the later tests find the fakes again.
    const auto restore = qScopeGuard([path = qgetenv("PATH")] {
        // The old path was captured when the guard was made, before the change below. It goes back
        // before the refresh, and the guard also runs when the test leaves early.
        qputenv("PATH", path);
        ShellEnvironment::refreshPath();
    });
    qputenv("PATH", "/usr/bin:/bin");
    ShellEnvironment::refreshPath(); // the login shell's path is kept for the process
    EXPECT_EQ(unavailableText(GeminiModels::refreshNow(dir.path() + "/none", {}, LocalHost::shared())),
              "agy is not installed");
}

TEST_F(AgyCatalogue, EachHomeIsListedOnceWithItsFirstCallersEnvironment)
{
    // Writes a scenario with a single model and returns its path. Passed on as FAKE_SCENARIO, it
    // makes the model's name show whose environment a listing ran with.
    const auto scenarioFile = [&](const char* name, const char* model) {
        const QString path = dir.path() + "/" + name + ".json";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(Json {{"agy", {{"models", Json::array({std::string(model) + "\tName"})}}}}));
        return path;
    };
    const Environment first {{"FAKE_SCENARIO", scenarioFile("a", "model-a")}};
    const Environment second {{"FAKE_SCENARIO", scenarioFile("b", "model-b")}};
    EXPECT_EQ(listed(dir.path() + "/home-a", first).models.front().slug, "model-a");
    EXPECT_EQ(listed(dir.path() + "/home-b", second).models.front().slug, "model-b");
    // The home alone is the key: asking for the first home with the second environment still gives
    // the first model.
    EXPECT_EQ(listed(dir.path() + "/home-a", second).models.front().slug, "model-a") << "listed once per run";
}

TEST_F(AgyCatalogue, LabelsComeFromTheDefaultHomesCatalogue)
{
    // The default home is listed once per run, and an earlier test of the process may have listed it.
    if (!inARunOfItsOwn())
        return;
    qputenv("PATH", "/usr/bin:/bin");
    EXPECT_EQ(GeminiModels::label("gemini-4-argon-low"), "Gemini 4 Argon (Low)");
    // A slug the catalogue doesn't know serves as its own label.
    EXPECT_EQ(GeminiModels::label("gemini-99"), "gemini-99");
}
