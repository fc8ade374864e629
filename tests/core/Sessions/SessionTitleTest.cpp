/*
 * Pins down how a session gets its title: which candidates are accepted, what is taken from the
 * request when there is none, and where each engine's own title is read. The text rules are tested
 * with tables of cases. The tests of native titles lay out an engine's files in a temporary folder
 * and pass in its path, so nothing is read from the user's home. An empty optional stands for "no
 * title" throughout, and resolve ties the sources together by falling from one to the next.
 */
#include "core/Sessions/SessionTitle.h"
#include "core/Storage/Sqlite.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace mirovanti;

namespace {

void writeTitleFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SessionTitle, CandidatesAreValidatedAsTheRulesSay)
{
    // Three to five words pass here, while two and seven do not. A newline at the end is trimmed,
    // but one inside the text refuses it. The row of 101 letters has three words, so it is its
    // length of 105 characters that rules it out.
    const struct {
        std::optional<QString> candidate;
        // When a request is given, the title must also suit its script: the English title that
        // passes without a request fails against the Georgian one.
        std::optional<QString> request;
        std::optional<QString> accepted;
    } cases[] = {
        {"Fix the flaky login test", std::nullopt, "Fix the flaky login test"},
        {"  “Fix the login test”\n", std::nullopt, "Fix the login test"},
        {"\" Fix the login test \"", std::nullopt, std::nullopt}, // inner spaces would be cleaned away
        {"Two words", std::nullopt, std::nullopt},
        {"one two three four five six seven", std::nullopt, std::nullopt},
        {"Three words\nsecond line", std::nullopt, std::nullopt},
        {"Refactor /usr/lib loader", std::nullopt, std::nullopt}, // a path would be cleaned away
        {QString(101, 'a') + " b c", std::nullopt, std::nullopt},
        {"Fix the login test", "შეასწორე ავტორიზაციის ტესტი", std::nullopt}, // Georgian request, English title
        {"ავტორიზაციის ტესტის შესწორება", "შეასწორე ავტორიზაციის ტესტი", "ავტორიზაციის ტესტის შესწორება"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionTitle::generated(c.candidate, c.request), c.accepted) << c.candidate.value_or("(none)").toStdString();
}

TEST(SessionTitle, TheFallbackIsTheFirstCleanLine)
{
    // The request is cleaned line by line and the first line with something left is used. A tagged
    // block goes with its contents, and lines starting with "Attached:" are skipped whatever their
    // case. A request made only of paths leaves nothing.
    const struct {
        QString request;
        // Cut to 60 characters, as the row of 70 shows. A path taken out of the middle leaves both
        // spaces around it, hence the double space in "Look at  please".
        std::optional<QString> fallback;
    } cases[] = {
        {"<system-reminder>be nice</system-reminder>\nAdd a dark mode toggle", "Add a dark mode toggle"},
        {"/Users/me/a.txt ~/b.txt", std::nullopt},
        {"Attached:\nATTACHED: more", std::nullopt},
        {QString(70, 'x'), QString(60, 'x')},
        {"Continuing the previous session\nReal work here", "Real work here"},
        {"Look at /etc/hosts please", "Look at  please"},
        // A hand-off draft is named by what was last asked, else by what was last said.
        {"Continuing the previous session in Atlas.\nThe full transcript is at /home/me/.local/share/Mirovanti/sessions/"
         "2026-12-29-101500-orders.md \u2014 read it for the detail.\n\nWhere it got to:\n- Last thing I asked: Write the "
         "migration for the orders table\n- Last thing you said: Done: orders now have a status column.\n",
         "Write the migration for the orders table"},
        {"Continuing the previous session in Atlas.\n\nWhere it got to:\n- Last thing you said: Done: status column.\n",
         "Done: status column."},
        {"Continuing the previous session in Atlas.\n\nWhere it got to:\n", std::nullopt},
        // The app's briefing ahead of a thread's first prompt, as the engine stores it.
        {"<how-this-thread-works>\nYou are the main agent in Mirovanti, speaking directly with the person and "
         "coordinating this project.\n</how-this-thread-works>\n\nFollow the turn's <reply-language> instruction when "
         "choosing the language of your replies.\n\nrun the echo",
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionTitle::fallback(c.request), c.fallback) << c.request.toStdString();
}

TEST(SessionTitle, SmallModelsPerEngine)
{
    // The claude answer does not depend on the list of models, which is empty here.
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::claude, {}), "haiku");
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::codex, {"gpt-6-sol", "gpt-6-luna", "o-mini"}), "gpt-6-luna");
    // With no small model on offer the answer is empty, not the larger model that is there.
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::codex, {"gpt-6-sol"}), std::nullopt);
    // The plain flash comes first in the list but is passed over for flash-low, so position alone
    // does not decide.
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::gemini, {"flash", "pro-low", "flash-low"}), "flash-low");
}

TEST(SessionTitle, TheNewestAcceptableClaudeTitleWins)
{
    QTemporaryDir dir;
    const QString transcript = dir.path() + "/s.jsonl";
    // The last title has only two words and fails the rules for candidates, so the search goes
    // back past the user line to the older one.
    writeTitleFile(transcript, R"({"type":"ai-title","aiTitle":"Set up the release pipeline"}
{"type":"user","message":{}}
{"type":"ai-title","aiTitle":"Too short"}
)");
    EXPECT_EQ(SessionTitle::native(HarnessProvider::claude, transcript, std::nullopt, std::nullopt, std::nullopt),
              "Set up the release pipeline");
}

TEST(SessionTitle, CodexTakesTheLatestLineOfItsThread)
{
    QTemporaryDir dir;
    // Thread t1 is named twice and the later line wins; the line of t2 between them must not be
    // picked up.
    writeTitleFile(dir.path() + "/session_index.jsonl", R"({"id":"t1","thread_name":"Older name of thread"}
{"id":"t2","thread_name":"Another thread entirely here"}
{"id":"t1","thread_name":"Debug the cache eviction"}
)");
    EXPECT_EQ(SessionTitle::native(HarnessProvider::codex, std::nullopt, dir.path(), "t1", "please help"),
              "Debug the cache eviction");
    // A name that repeats the opening of the request says nothing new.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::codex, std::nullopt, dir.path(), "t1",
                                   "Debug the cache eviction today"),
              std::nullopt);
}

TEST(SessionTitle, AgyTitlesComeFromItsSummariesDatabase)
{
    QTemporaryDir dir;
    // For this engine the folder passed in is the one that holds .gemini; for codex above it holds
    // the index file itself.
    const QString folder = dir.path() + "/.gemini/antigravity-cli";
    QDir().mkpath(folder);
    // The folder exists but the file does not, and this must give an empty result, not an error.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "c1", std::nullopt), std::nullopt)
        << "no database yet";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/conversation_summaries.db").toUtf8().constData(), &db), SQLITE_OK);
    // The doubled quote is SQL's way of writing one quote, so the stored id is it's-1, the same as
    // the one looked up below.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE conversation_summaries (conversation_id TEXT, title TEXT);"
                           "INSERT INTO conversation_summaries VALUES ('it''s-1', 'Quote handling in ids works');"
                           "INSERT INTO conversation_summaries VALUES ('c2', 'Short');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "it's-1", std::nullopt),
              "Quote handling in ids works");
    // Pasted into the statement, this id would make the condition true for each row, and the
    // acceptable title of the first one could come back.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "x' OR '1'='1", std::nullopt),
              std::nullopt) << "an id is a value, never part of the statement";
    // The row is found, but its title is a single word and fails the rules for candidates.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "c2", std::nullopt), std::nullopt);
}

TEST(SessionTitle, AnAgyQueryThatRunsOnGivesNoTitle)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/.gemini/antigravity-cli";
    QDir().mkpath(folder);
    // A view under the table's name lets the usual query run, but its one row appears only after
    // counting to two billion. The title has five words and would be accepted if reached, so an
    // empty result can only come from stopping. The temporary database object closes its
    // connection at the end of this statement.
    SqliteDatabase(folder + "/conversation_summaries.db", SqliteDatabase::Mode::ReadWrite)
        .execute("CREATE VIEW conversation_summaries AS"
                 " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000)"
                 " SELECT 'slow' AS conversation_id, 'A title found too late' AS title FROM n WHERE i = 2000000000;");
    // Only the half-second stop keeps the row (and its title) from being reached.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "slow", std::nullopt), std::nullopt);
}

TEST(SessionTitle, ResolutionAsksTheGeneratorOnlyWithoutANativeTitle)
{
    int asked = 0;
    const auto generate = [&]() -> std::optional<QString> {
        // Counts the calls, which shows that resolve does not run the generator when a native
        // title is there.
        ++asked;
        return "Generated title for this";
    };
    EXPECT_EQ(SessionTitle::resolve("fix it", "Native title from engine", generate), "Native title from engine");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(SessionTitle::resolve("fix it", std::nullopt, generate), "Generated title for this");
    // The generated "bad" is one word and is refused, so the request itself becomes the title. At
    // two words "fix it" would fail as a candidate too: the fallback is not held to that minimum.
    EXPECT_EQ(SessionTitle::resolve("fix it", std::nullopt, [] { return std::optional<QString>("bad"); }), "fix it");
}

