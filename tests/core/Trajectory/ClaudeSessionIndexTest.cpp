/*
 * Checks how a project path becomes the name of its transcript folder and which transcripts found
 * there are listed as its sessions. The fixture offers two roots, one under the home folder and
 * one in a temporary directory named by CLAUDE_CONFIG_DIR. Tests write .jsonl files into either
 * and compare what sessions() answers. Modification time, size, file name and the lines themselves
 * are all chosen, because the list depends on each of them. Both the variable and the files under
 * the home folder last beyond a single test, so they are cleared after it.
 */
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A project folder with spaces, dots, underscores and an accented letter,
// and the projects folders of the default home and of CLAUDE_CONFIG_DIR.
class ClaudeIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configHome.isValid());
        qputenv("CLAUDE_CONFIG_DIR", configHome.path().toUtf8());
    }

    // The config root goes with its QTemporaryDir, but the default root lies under home(), so the
    // project's folder there is deleted by hand. Left behind, its transcripts would be counted by
    // the next test that lists the same project.
    void TearDown() override
    {
        qunsetenv("CLAUDE_CONFIG_DIR");
        QDir(defaultRoot() + "/" + ClaudeSessionIndex::slug(project)).removeRecursively();
    }

    static QString defaultRoot() { return home() + "/.claude/projects"; }
    QString configRoot() const { return configHome.path() + "/projects"; }

    // Writes the transcript and gives it the modification time.
    static QString write(const QString& root, const QString& projectPath, const QString& name, const QByteArray& bytes,
        const QDateTime& modified = QDateTime::currentDateTimeUtc())
    {
        // The folder name comes from slug(), the same function the first test pins down, so two
        // paths with equal slugs share one folder.
        const QString folder = root + "/" + ClaudeSessionIndex::slug(projectPath);
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush(); // before the time, which a later flush would move
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }

    // A transcript of one line that carries a working folder. The path goes into the JSON
    // unescaped, so it must hold no quote or backslash.
    static QByteArray start(const QString& cwd, const QString& entrypoint = "cli")
    {
        return QStringLiteral(
                   R"({"type":"user","cwd":"%1","entrypoint":"%2","message":{"role":"user","content":"Hi"}})")
                   .arg(cwd, entrypoint)
                   .toUtf8()
            + "\n";
    }

    QTemporaryDir configHome;
    // The last part becomes "My-App-v2--": the space, the dot, the underscore and the accented
    // letter each turn into one dash.
    const QString project = home() + "/work/My App.v2_é";
};

} // namespace

// A unit is a UTF-16 code unit, so the emoji, a surrogate pair, gives two dashes. In
// "/srv/Café/项目2" the é, the slash and the two Chinese characters give the four dashes before the
// 2.
TEST(ClaudeSessionSlug, EveryUnitButAsciiLettersAndDigitsBecomesADashAsTheCliMakesIt)
{
    const struct {
        const char* path;
        const char* slug;
    } cases[] = {
        { "/Users/me/My App", "-Users-me-My-App" }, { "/a/b.c_d e", "-a-b-c-d-e" },
        { "/srv/Café/项目2", "-srv-Caf----2" }, { "/a😀b é_x", "-a--b---x" },
        { "/x//y/", "-x--y-" }, // nothing collapsed or trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeSessionIndex::slug(QString::fromUtf8(c.path)), QString::fromUtf8(c.slug)) << c.path;
}

TEST_F(ClaudeIndex, TheSameSessionInTwoHomesIsListedOnceAsItsNewestCopy)
{
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QDateTime later = earlier.addSecs(60);
    const QByteArray small = start(project);
    const QByteArray large = small + start(project);
    // Each case ties on the rule before it. In the first the older copy is the larger one, which
    // shows that time outranks size; in the last both time and size are equal, so just the path is
    // left to decide.
    const struct Case {
        const char* name;
        QDateTime defaultTime, configTime;
        QByteArray defaultBytes, configBytes;
        enum { config, default_, smallerPath } winner;
    } cases[] = {
        { "later modification wins", earlier, later, large, small, Case::config },
        { "then the larger size", later, later, large, small, Case::default_ },
        { "then the smaller path", later, later, small, small, Case::smallerPath },
    };
    for (const auto& c : cases) {
        // The case name makes the session id, as in "then-the-larger-size". Files of earlier cases
        // stay in the folders, so the loop below keeps the logs of this id alone.
        const QString id = QString::fromUtf8(c.name).replace(' ', '-');
        const QString inDefault = write(defaultRoot(), project, id + ".jsonl", c.defaultBytes, c.defaultTime);
        const QString inConfig = write(configRoot(), project, id + ".jsonl", c.configBytes, c.configTime);
        std::vector<ClaudeSessionLog> kept;
        for (const ClaudeSessionLog& log : ClaudeSessionIndex::sessions(project))
            if (log.id == id)
                kept.push_back(log);
        ASSERT_EQ(kept.size(), 1u) << c.name;
        // Which path sorts first depends on where the temporary directory lies, so the winner of
        // the last case is worked out here and not written in the table.
        const QString expected = c.winner == Case::config ? inConfig
            : c.winner == Case::default_                  ? inDefault
                                                          : std::min(inConfig, inDefault);
        EXPECT_EQ(kept[0].url, expected) << c.name;
    }
}

TEST_F(ClaudeIndex, ALogDescribesItsTranscriptFromTheStartAndTheEnd)
{
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-30);
    // The pad alone is 262145 bytes, one more than 256 KiB. The line names /elsewhere, yet the log
    // is expected to carry the folder of the later line, so a line this long is passed over in the
    // search.
    const QByteArray longLine = R"({"type":"user","cwd":"/elsewhere","pad":")" + QByteArray(262145, 'x') + "\"}\n";
    // The opening mark makes the log a thread, the start line gives folder and entrypoint, and the
    // last of the two ai-title lines gives the title. The folder is matched to the project with
    // its "/sub/.." resolved, but reported as written.
    const QByteArray titled = R"({"type":"user","message":{"content":"<opened-by agent>"}})"
                              "\n"
        + longLine + start(project + "/sub/..", "sdk-cli") + R"({"type":"ai-title","aiTitle":"First"})" + "\n"
        + R"({"type":"ai-title","aiTitle":"Fixing the login"})" + "\n";
    const QString described = write(defaultRoot(), project, "described.jsonl", titled, modified);
    // An ai-title only before the last 256 KiB gives no title, and the first
    // prompt does not stand in for it.
    QByteArray early
        = QStringLiteral(R"({"type":"user","cwd":"%1/.","message":{"content":"First prompt"}})").arg(project).toUtf8()
        + "\n" + R"({"type":"ai-title","aiTitle":"Too early"})" + "\n";
    // Three hundred lines of more than 1000 bytes come to over 300000 bytes, which pushes the
    // title line out of the last 262144.
    for (int i = 0; i < 300; ++i)
        early += R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + QByteArray(1000, 'y')
            + "\"}]}}\n";
    write(defaultRoot(), project, "untitled.jsonl", early, modified.addSecs(-10));
    // Another folder with the same slug, an empty file and capitals.
    write(defaultRoot(), project, "neighbour.jsonl", start(home() + "/work/My App v2 é"));
    write(defaultRoot(), project, "empty.jsonl", {});
    // The content would do for a session of this project, so it is the extension's case that keeps
    // the file out.
    write(defaultRoot(), project, "capitals.JSONL", start(project));
    // No line with a working folder within the first 16 MiB, as a file of summaries.
    write(defaultRoot(), project, "nocwd.jsonl",
        R"({"type":"summary","summary":"s"})"
        "\n");

    // Six files lie in the folder and two are listed. The newest comes first: untitled is ten
    // seconds older than described.
    const auto logs = ClaudeSessionIndex::sessions(project);
    ASSERT_EQ(logs.size(), 2u);
    // The time is read back from the file, since a file system may store it more coarsely than the
    // value that was set.
    EXPECT_EQ(logs[0],
        (ClaudeSessionLog { .id = "described",
            .url = described,
            .cwd = project + "/sub/..",
            .title = QString("Fixing the login"),
            .entrypoint = "sdk-cli",
            .modified = QFileInfo(described).lastModified().toUTC(),
            .byteSize = titled.size(),
            .isThread = true }));
    EXPECT_EQ(logs[1].id, "untitled");
    EXPECT_EQ(logs[1].title, std::nullopt);
    EXPECT_EQ(logs[1].entrypoint, "");
    EXPECT_FALSE(logs[1].isThread);
}

TEST_F(ClaudeIndex, AnOpenedByMarkPastTheFirst128KiBIsNoThread)
{
    QByteArray bytes = start(project);
    // The filling stops once 131072 bytes are reached, so the mark starts at or after that offset.
    // It is the same mark that makes a thread in the test above.
    while (bytes.size() < 131072)
        bytes += R"({"type":"summary","summary":")" + QByteArray(1000, 'z') + "\"}\n";
    bytes += R"({"type":"user","message":{"content":"<opened-by agent>"}})"
             "\n";
    write(configRoot(), project, "late-mark.jsonl", bytes);
    const auto logs = ClaudeSessionIndex::sessions(project);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_FALSE(logs[0].isThread);
}

TEST_F(ClaudeIndex, ALongPathIsFoundUnderTheCutSlugThatTheCliHashes)
{
    const QString deep = home() + "/work/" + QString(230, 'x');
    // The 230 letters alone take the slug past 200 characters, whatever the home folder is, so the
    // cut always falls inside them.
    const QString cut = ClaudeSessionIndex::slug(deep).left(200);
    const QString folder = defaultRoot() + "/" + cut + "-jjaevo";
    QDir().mkpath(folder);
    QFile file(folder + "/deep.jsonl");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(start(deep));
    file.close();
    // The same first part, written for another folder.
    QDir().mkpath(defaultRoot() + "/" + cut + "-other");
    QFile neighbour(defaultRoot() + "/" + cut + "-other/near.jsonl");
    ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
    // This path differs from the wanted one just after the cut, so both folders begin with the
    // same 200 characters. The working folder inside the transcript is what tells them apart.
    neighbour.write(start(deep + "y"));
    neighbour.close();
    const auto logs = ClaudeSessionIndex::sessions(deep);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].id, "deep");
    // TearDown clears the folder of the fixture's own project and not these two.
    QDir(folder).removeRecursively();
    QDir(defaultRoot() + "/" + cut + "-other").removeRecursively();
}
