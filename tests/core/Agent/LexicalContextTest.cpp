// The core library's lexical ctx responder: its snapshot, ignore rules, BM25 index and answers.

#include "core/Agent/LexicalContext.h"
#include "core/Agent/LexicalSearchIndex.h"
#include "core/Agent/LexicalSnapshot.h"
#include "tests/core/Agent/RAGTestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each question gets a new responder, so whatever carries over from one question to the next is
// held outside it.
Json lexicalAsk(const QString& root, const QString& command, const QStringList& args)
{
    return parseJson(LexicalContext(root).respond(command, args));
}

QStringList lexicalPaths(const LexicalSnapshot& snapshot)
{
    QStringList paths;
    for (const LexicalFile& file : snapshot.files())
        paths.append(file.relativePath);
    return paths;
}

} // namespace

TEST(LexicalContext, GitignoreLinesFollowTheTable)
{
    // "build/" matches folders at any depth, "/out" only at the root, "*" stays within one folder
    // and "**" spans several. The rows from "keep" on match none of these lines, so those that are
    // ignored show the built-in rules.
    const LexicalIgnoreRules rules("build/\n/out\ndocs/*.md\nnotes/**/*.md\n**/tmp\n**/tmp/cache\n!keep\n# c\n\n");
    struct Row {
        QString name;
        QString relative;
        bool directory;
        bool ignored;
    };
    const Row rows[] = {
        { "build", "build", true, true },
        { "build", "a/build", true, true },
        { "build", "a/build", false, false },
        { "out", "out", false, true },
        { "out", "a/out", true, false },
        { "a.md", "docs/a.md", false, true },
        { "a.md", "docs/x/a.md", false, false },
        { "a.md", "notes/x/y/a.md", false, true },
        { "tmp", "a/b/tmp", true, true },
        { "cache", "tmp/cache", true, true },
        { "cache", "a/tmp/cache", true, false },
        { "keep", "keep", false, false },
        { "Logo.PNG", "Logo.PNG", false, true },
        { "dist", "dist", true, true },
        { "dist", "dist", false, false },
        { ".env", ".env", false, false },
        { ".env.local", ".env.local", false, true },
        { ".github", ".github", true, true },
    };
    for (const Row& row : rows)
        EXPECT_EQ(rules.isIgnored(row.name, row.relative, row.directory), row.ignored) << row.relative.toStdString();
    EXPECT_EQ(rules.patterns.size(), 6u) << "negations, comments and blank lines add nothing";

    // Without a closing slash the pattern matches a file as well as a folder. It needs its own
    // rules, because "build/" above would also match a/build.
    const LexicalIgnoreRules rootOnly("/build\n");
    EXPECT_TRUE(rootOnly.isIgnored("build", "build", false));
    EXPECT_TRUE(rootOnly.isIgnored("build", "build", true));
    EXPECT_FALSE(rootOnly.isIgnored("build", "a/build", true));
}

TEST(LexicalContext, GlobsMatchWithoutBacktrackingBlowUp)
{
    EXPECT_TRUE(LexicalIgnoreRules::glob("*.md", "a.md"));
    EXPECT_FALSE(LexicalIgnoreRules::glob("*.md", "x/a.md"));
    EXPECT_TRUE(LexicalIgnoreRules::glob("**.md", "x/a.md"));
    EXPECT_TRUE(LexicalIgnoreRules::glob("a?c", "abc"));
    EXPECT_FALSE(LexicalIgnoreRules::glob("a?c", "a/c"));
    EXPECT_FALSE(LexicalIgnoreRules::glob("abc", "abcd"));
    QElapsedTimer clock;
    clock.start();
    // The text has no b, so the match must fail, and plain backtracking would first try some 82
    // billion ways to place the six a's among 200. The time limit catches that.
    EXPECT_FALSE(LexicalIgnoreRules::glob("*a*a*a*a*a*a*b", QString(200, QLatin1Char('a'))));
    EXPECT_LT(clock.elapsed(), 100);
}

TEST(LexicalContext, TheSnapshotSkipsLinksAndStopsAtItsCap)
{
    RAGProject project;
    project.write("src/a.swift", "a");
    project.write("Logo.PNG", "x");
    project.write("node_modules/x.js", "x");
    QFile::link(project.root() + "/src", project.root() + "/linked");
    QFile::link(project.root() + "/src/a.swift", project.root() + "/a-link.swift");
    const LexicalSnapshot snapshot(project.root(), 20'000);
    // The linked folder and file are left out, and the picture and node_modules fall to the
    // built-in ignore rules.
    EXPECT_EQ(lexicalPaths(snapshot), QStringList { "src/a.swift" });

    RAGProject big;
    for (int i = 0; i < 20'001; ++i) {
        const QString path = big.root() + QStringLiteral("/d%1/f%2").arg(i / 1000).arg(i);
        // The folder is made with the first file of each thousand, giving d0 to d20, the last of
        // which holds one file.
        if (i % 1000 == 0)
            QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    // A cap equal to the number of files is not a truncation; one less is, and the list then stops
    // exactly at the cap.
    const LexicalSnapshot whole(big.root(), 20'001);
    EXPECT_FALSE(whole.truncated());
    EXPECT_EQ(whole.files().size(), 20'001u);
    const LexicalSnapshot cut(big.root(), 20'000);
    EXPECT_TRUE(cut.truncated());
    EXPECT_EQ(cut.files().size(), 20'000u);

    const auto first = LexicalIndexCache::shared().snapshot(project.root());
    project.write("src/b.swift", "b");
    // A new scan would also have found src/b.swift.
    EXPECT_EQ(LexicalIndexCache::shared().snapshot(project.root()), first) << "the same snapshot within 30 s";
}

TEST(LexicalContext, BlocksOfLinesAndBM25)
{
    RAGProject project;
    QStringList lines;
    for (int i = 1; i <= 130; ++i)
        lines.append(QStringLiteral("word%1 text").arg(i));
    project.write("long.txt", lines.join('\n').toUtf8());
    QStringList blank = lines.mid(0, 30);
    blank[19] = "  ";
    project.write("blank.txt", blank.join('\n').toUtf8());
    project.write("punct.txt", "a ; b\n");
    const LexicalSnapshot snapshot(project.root(), 100);
    const LexicalSearchIndex index(project.root(), snapshot.files());
    std::vector<std::tuple<int, int, int>> chunks;
    for (const LexicalSearchIndex::Chunk& chunk : index.chunks())
        chunks.emplace_back(chunk.file, chunk.start, chunk.end);
    // Files in order: blank.txt, long.txt, punct.txt (no terms, no chunk).
    EXPECT_EQ(chunks,
        (std::vector<std::tuple<int, int, int>> {
            { 0, 1, 20 }, { 0, 21, 30 }, { 1, 1, 60 }, { 1, 61, 120 }, { 1, 121, 130 } }));

    EXPECT_EQ(index.rank({ "text" }, 0).size(), 0u);
    const auto once = index.rank({ "word5" }, 5);
    const auto twice = index.rank({ "word5", "word5" }, 5);
    ASSERT_EQ(once.size(), 2u);
    // A repeated query word counts once. The two hits are the first blocks of both files, each
    // with word5 on its fifth line.
    EXPECT_EQ(once[0].score, twice[0].score);
    // Equal scores: the lower chunk number first.
    EXPECT_TRUE(LexicalRanking::precedes(1.0, 1, 1.0, 2));
    EXPECT_FALSE(LexicalRanking::precedes(1.0, 3, 1.0, 2));
    // The fraction is 1 here, so the score equals the last argument, 2.0.
    EXPECT_DOUBLE_EQ(LexicalRanking::bm25(1, 10, 10, 3, 1, 2.0), 2.0 * 2.2 / 2.2);
    // The whole word comes first in lower case, then its parts, split at underscores and changes
    // of case; a run of capitals gives up its last letter to the next word, as in HTTP and
    // Response. Single characters are dropped, so a_b has no parts and x yields nothing.
    EXPECT_EQ(LexicalRanking::tokens("getHTTPResponse utf8String max_retry_count a_b x"),
        QStringList({ "gethttpresponse", "get", "http", "response", "utf8string", "utf8", "string", "max_retry_count",
            "max", "retry", "count", "a_b" }));
}

TEST(LexicalContext, TheAnswers)
{
    RAGProject project;
    project.write("src/Parser.swift", "func parseRequest() {\n    decode(\"(\")\n}\n");
    project.write("a.txt", [] {
        QStringList lines;
        for (int i = 1; i <= 15; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        return lines.join('\n').toUtf8();
    }());
    project.write("package.json", "{not json");
    QFile::link("/etc/passwd", project.root() + "/passwd");
    // Opening a FIFO for reading normally blocks until a writer appears, so code that opened this
    // one would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(project.root() + "/fifo").constData(), 0600), 0);
    // Manifests are the project's files: one linked out of it, or a FIFO, is none.
    QFile::link("/etc/passwd", project.root() + "/Cargo.toml");
    ASSERT_EQ(::mkfifo(QFile::encodeName(project.root() + "/Makefile").constData(), 0600), 0);
    // The extra slashes must not reach the answers: map reports the root without them.
    const QString root = project.root() + "//";

    EXPECT_EQ(
        lexicalAsk(root, "memory", { "x" }), Json::parse(R"({"error":"memory is not available on this server yet"})"));
    EXPECT_EQ(lexicalAsk(root, "Map", {}), Json::parse(R"({"error":"unknown command: Map"})"));
    EXPECT_EQ(lexicalAsk(root, "grep", { "", "" }), Json::parse(R"({"error":"grep needs a pattern"})"));
    EXPECT_EQ(lexicalAsk(root, "find", {}), Json::parse(R"({"error":"find needs something to look for"})"));

    const Json map = lexicalAsk(root, "map", {});
    EXPECT_EQ(map["root"], project.root().toStdString());
    // The broken JSON does not cost package.json its place as a manifest; only its file name is
    // reported.
    EXPECT_EQ(map["manifests"], Json::parse(R"([{"file":"package.json"}])"));
    // The top level is a plain list of names, so links and FIFOs do appear here. Capitals sort
    // before small letters, and folders end in a slash.
    EXPECT_EQ(map["top"], Json::parse(R"(["Cargo.toml","Makefile","a.txt","fifo","package.json","passwd","src/"])"));

    // Ranges are cut to the file, so 10-20 gives 10-15 and 0-5 gives 1-5, while a reversed range
    // is an error. A single number is not accepted as a range. Answers keep the order of the
    // arguments, and one bad path does not stop the others.
    const Json read = lexicalAsk(
        root, "read", { "a.txt:10-20", "a.txt:0-5", "a.txt:5-3", "a.txt:3", "/etc/passwd", "../x", "passwd", "fifo" });
    EXPECT_EQ(read["files"][0]["lines"], "10-15");
    EXPECT_EQ(read["files"][0]["of"], 15);
    EXPECT_EQ(read["files"][1]["lines"], "1-5");
    EXPECT_EQ(read["files"][2]["error"], "no such lines");
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(read["files"][i]["error"], "couldn't read it") << i;

    const Json grep = lexicalAsk(root, "grep", { "(", ".swift" });
    // The pattern is taken literally, since a lone parenthesis is no valid regular expression.
    // Matching lines are counted, not occurrences: decode("(") has two parentheses but counts
    // once.
    EXPECT_EQ(grep["count"], 2) << grep.dump();
    EXPECT_EQ(lexicalAsk(root, "grep", { "(", "*.swift" }), grep);

    const Json search = lexicalAsk(root, "search", { "parse", "request" });
    EXPECT_EQ(search["mode"], "lexical");
    ASSERT_GE(search["results"].size(), 1u);
    // The query words match because parseRequest is also indexed as "parse" and "request".
    EXPECT_EQ(search["results"][0]["path"], "src/Parser.swift");
    EXPECT_EQ(search["results"][0]["score"], 100);
    // One-letter words leave no terms to look for, which gives an empty result and not an error.
    EXPECT_EQ(lexicalAsk(root, "search", { "a", "b" })["results"], Json::array());
    EXPECT_EQ(search["query"], "parse request");
    // A long question is not sent back whole.
    const std::string echoed = (QString(200, QLatin1Char('q')) + QStringLiteral("\u2026")).toStdString();
    const Json longQuestion = lexicalAsk(root, "search", { QString(100000, QLatin1Char('q')) });
    EXPECT_EQ(longQuestion["query"], echoed);
    EXPECT_EQ(lexicalAsk(root, "find", { QString(100000, QLatin1Char('q')) })["results"][0]["query"], echoed);
    const Json longPattern = lexicalAsk(root, "grep", { QString(10000, QLatin1Char('q')) });
    EXPECT_EQ(longPattern["pattern"], echoed) << longPattern.dump().substr(0, 300);

    const Json find = lexicalAsk(root, "find", { "", "parser" });
    // The empty argument is dropped without a result of its own, and "parser" finds Parser.swift
    // regardless of case.
    ASSERT_EQ(find["results"].size(), 1u);
    EXPECT_EQ(find["results"][0]["paths"], Json::parse(R"(["src/Parser.swift"])"));
}

TEST(LexicalContext, AFileLaterSwappedForALinkOrAFifoIsNotReadThrough)
{
    RAGProject project;
    project.write("src/Parser.swift", "func parseRequest() {}\n");
    project.write("src/Other.swift", "func parseRequest() {}\n");
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile secret(outside.path() + "/secret");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // The text holds the word searched for, so reading through the link would produce a hit and
    // show the marker in the answer.
    secret.write("parseRequest outside-secret\n");
    secret.close();
    const QString root = project.root();
    // This question must come before the swap. A snapshot first taken afterwards would leave out
    // the link and the FIFO, and the checks below would pass without testing the later reads.
    ASSERT_GE(lexicalAsk(root, "search", { "parse", "request" })["results"].size(), 1u);

    // The snapshot is kept: the files it listed are read again on the next question.
    ASSERT_TRUE(QFile::remove(root + "/src/Parser.swift"));
    ASSERT_TRUE(QFile::link(secret.fileName(), root + "/src/Parser.swift"));
    ASSERT_TRUE(QFile::remove(root + "/src/Other.swift"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/src/Other.swift").constData(), 0600), 0);
    const Json search = lexicalAsk(root, "search", { "parse", "request" });
    EXPECT_EQ(search.dump().find("outside-secret"), std::string::npos) << search.dump();
    const Json grep = lexicalAsk(root, "grep", { "outside" });
    // An answer may repeat the pattern "outside", so the check looks for the longer marker, which
    // can only come from the file.
    EXPECT_EQ(grep.dump().find("outside-secret"), std::string::npos) << grep.dump();

    // A folder inside the project reached through a link is not read either.
    project.write("real/notes.txt", "inside\n");
    ASSERT_TRUE(QFile::link(root + "/real", root + "/via"));
    const Json read = lexicalAsk(root, "read", { "via/notes.txt", "real/notes.txt" });
    EXPECT_EQ(read["files"][0]["error"], "couldn't read it");
    // Each line is its number, a tab and its text. The closing newline leaves an empty second
    // line, which is numbered too.
    EXPECT_EQ(read["files"][1]["text"], "1\tinside\n2\t");
}
