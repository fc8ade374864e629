// Meeting files as text: the notes and transcript formats byte for byte, how
// stems avoid each other, and what reading a folder of notes files lists.
#include "core/Meet/MeetStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

using namespace mirovanti;

namespace {

// The folder of a project is named after this id in capitals and without braces, although QUuid's
// own toString() gives lower case, so the expected paths are spelled out in that form.
const QUuid storeProject = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// Stems and the brief's dates are local time; these tests read them in UTC.
class MeetStoreFiles : public ::testing::Test {
protected:
    // The root is a folder that does not exist yet, so save() has to create it and its mode can be
    // checked. The clock is fixed as well, because save() asks it when no start time is given.
    void SetUp() override
    {
        m_zone = qgetenv("TZ");
        // Kept apart from the value so that TearDown can tell a variable that was empty from one
        // that was never set.
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "UTC");
        tzset();
        ASSERT_TRUE(m_dir.isValid());
        store.root = m_dir.path() + QStringLiteral("/meetings");
        store.now = [] { return start(); };
    }
    void TearDown() override
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
    }

    // The 27 seconds matter: a stem stops at the minute, "0915", while the notes file keeps the
    // full time.
    static QDateTime start() { return QDateTime(QDate(2025, 3, 4), QTime(9, 15, 27), Qt::UTC); }

    // Each call uses the same minute and title, so repeated calls compete for one stem. The end
    // lies 59.9 seconds after the start, which is stored as 59 because part seconds are dropped,
    // not rounded.
    MeetingRecord saveSprintReview(const QString& notes = {}, const std::optional<QString>& summary = {})
    {
        return store.save(storeProject, QStringLiteral("Sprint review"), start(), start().addMSecs(59900), notes,
            summary, {}, {}, {});
    }

    // Writes a notes file by hand, past save(), to give recent() input that save() would not
    // produce. The text is bytes and not a QString, so that it can hold invalid UTF-8.
    void writeNotes(const QString& stem, const QByteArray& text)
    {
        QDir().mkpath(store.folder(storeProject));
        QFile file(store.folder(storeProject) + QLatin1Char('/') + stem + QStringLiteral(".md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Returns the permission bits, or -1 when the path cannot be read, which equals no real mode.
    static int mode(const QString& path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }

    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
    }

    MeetStore store;

private:
    QTemporaryDir m_dir;
    QByteArray m_zone;
    bool m_hadZone = false;
};

} // namespace

TEST_F(MeetStoreFiles, WritesTheNotesFileAndTranscriptPrivately)
{
    // The input covers the clean-up steps: "SAY:" is taken off the summary, a blank speaker
    // becomes "Unknown", a line break inside a remark becomes a space, and a remark with nothing
    // but white space is left out of the transcript.
    const MeetingRecord record = store.save(storeProject, QStringLiteral("Sprint review"), start(),
        start().addMSecs(59900), QString(), QStringLiteral("SAY: Hello"),
        {QStringLiteral("T1.2"), QStringLiteral("T1.3")}, {QStringLiteral("Fix login, then deploy")},
        {{QStringLiteral("You"), QStringLiteral("hi")}, {QStringLiteral(" "), QStringLiteral("ok\nthen")},
            {QStringLiteral("Agent"), QStringLiteral(" \n ")}});

    const QString folder = store.folder(storeProject);
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/meetings/E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    EXPECT_EQ(record.id, QStringLiteral("2025-03-04-0915-sprint-review"));
    EXPECT_EQ(record.notesPath, folder + QStringLiteral("/2025-03-04-0915-sprint-review.md"));
    EXPECT_EQ(record.transcriptPath, folder + QStringLiteral("/2025-03-04-0915-sprint-review.transcript.md"));
    EXPECT_EQ(record.title, QStringLiteral("Sprint review"));
    EXPECT_EQ(record.startedAt, start());
    EXPECT_EQ(record.duration, 59);
    EXPECT_EQ(record.taskCount, 2);
    // In the front matter commas separate the entries, so the comma inside the thread's title
    // turns into a space and leaves two in a row. The section below has one entry per line and
    // keeps the title as it was.
    EXPECT_EQ(read(record.notesPath),
        QStringLiteral("---\ntitle: Sprint review\nstarted: 2025-03-04T09:15:27Z\nduration: 59\ntasks: 2\n"
                       "task_ids: T1.2, T1.3\nthreads: Fix login  then deploy\n---\n\n# Sprint review\n\n"
                       "## Notes\n\n_(none)_\n\n## Summary\n\nHello\n\n## Tasks\n\nT1.2\nT1.3\n\n"
                       "## Threads\n\nFix login, then deploy\n"));
    EXPECT_EQ(read(record.transcriptPath), QStringLiteral("- **You:** hi\n- **Unknown:** ok then\n"));
    EXPECT_EQ(mode(store.root), 0700);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(record.notesPath), 0600);
    EXPECT_EQ(mode(record.transcriptPath), 0600);
    // Reading the file back must give an equal record, so what save() returns may not hold
    // anything finer than the file does, such as fractions of a second.
    EXPECT_EQ(store.record(record.id, storeProject), record);
}

TEST_F(MeetStoreFiles, EmptySectionsReadNone)
{
    // No start is given, so the clock supplies 09:15:27. The end lies five seconds before it, and
    // the negative duration becomes 0. The blank title falls back to "Meeting" in the text and
    // "meeting" in the stem.
    const MeetingRecord record = store.save(storeProject, QStringLiteral("  \n "), std::nullopt,
        start().addSecs(-5), QStringLiteral(" \n"), std::nullopt, {QStringLiteral(" ")}, {}, {{QStringLiteral("You"), QString()}});
    EXPECT_EQ(record.id, QStringLiteral("2025-03-04-0915-meeting"));
    EXPECT_EQ(record.title, QStringLiteral("Meeting"));
    EXPECT_EQ(record.duration, 0);
    // Counted before cleaning: the agent did add a task.
    EXPECT_EQ(record.taskCount, 1);
    EXPECT_EQ(read(record.notesPath),
        QStringLiteral("---\ntitle: Meeting\nstarted: 2025-03-04T09:15:27Z\nduration: 0\ntasks: 1\ntask_ids: \n"
                       "threads: \n---\n\n# Meeting\n\n## Notes\n\n_(none)_\n\n## Summary\n\n_(none)_\n\n"
                       "## Tasks\n\n_(none)_\n\n## Threads\n\n_(none)_\n"));
    EXPECT_EQ(read(record.transcriptPath), QStringLiteral("_(no transcript)_\n"));
}

TEST_F(MeetStoreFiles, StemsOfOneMinuteAndTitleTakeCounters)
{
    // The first meeting takes the plain stem and counting starts at 2. No earlier file is
    // overwritten.
    EXPECT_EQ(saveSprintReview().id, QStringLiteral("2025-03-04-0915-sprint-review"));
    EXPECT_EQ(saveSprintReview().id, QStringLiteral("2025-03-04-0915-sprint-review-2"));
    EXPECT_EQ(saveSprintReview().id, QStringLiteral("2025-03-04-0915-sprint-review-3"));

    // A transcript left without its notes file still holds its stem.
    const QString stem = QStringLiteral("2025-03-04-0915-retro");
    QDir().mkpath(store.folder(storeProject));
    QFile leftover(store.folder(storeProject) + QLatin1Char('/') + stem + QStringLiteral(".transcript.md"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    EXPECT_EQ(store.save(storeProject, QStringLiteral("Retro"), start(), start(), {}, {}, {}, {}, {}).id,
        stem + QStringLiteral("-2"));
}

TEST_F(MeetStoreFiles, SaveFailsWhenTheFolderCannotBeMade)
{
    // A plain file where the root folder should be makes it impossible to create the folder, and
    // save() has to throw instead of returning a record without files.
    QFile blocker(store.root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_ANY_THROW(saveSprintReview());
}

TEST(MeetStoreText, Slug)
{
    // Runs of anything but ASCII letters and digits become one dash, with none at either end; when
    // nothing is left, the slug is "meeting". The limit is 40 characters. In the last case the
    // fortieth would be a dash, which is trimmed after the cut and leaves 39.
    const struct {
        const char* title;
        const char* slug;
    } cases[] = {
        {"Sprint review", "sprint-review"},
        {"Café review", "caf-review"},
        {"სპრინტის მიმოხილვა", "meeting"},
        {"", "meeting"},
        {"  --Weekly  sync!! ", "weekly-sync"},
        {"Release 2.0 (final)", "release-2-0-final"},
        {"abcdefghij abcdefghij abcdefghij abcdefghij abcdefghij abcdefghi", "abcdefghij-abcdefghij-abcdefghij-abcdefg"},
        {"abcdefghij abcdefghij abcdefghij abcdef ghijklmnopqrstu", "abcdefghij-abcdefghij-abcdefghij-abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetStore::slug(QString::fromUtf8(c.title)), QLatin1String(c.slug)) << c.title;
}

TEST(MeetStoreText, OneLine)
{
    // Each line is trimmed, empty ones are dropped and the rest are joined by one space. Runs of
    // spaces inside a line stay, so this is not a general squeeze of white space. U+2028 counts as
    // a line break too.
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"  Weekly sync \n\t with design  ", "Weekly sync with design"},
        {"a\r\nb\rc\u2028d", "a b c d"},
        {"keeps  inner  runs", "keeps  inner  runs"},
        {" \n \n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetStore::oneLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.line)) << c.text;
    EXPECT_EQ(MeetStore::slug(MeetStore::oneLine(QStringLiteral(" Weekly sync \n with design "))),
        QStringLiteral("weekly-sync-with-design"));
}

TEST(MeetStoreText, FrontMatter)
{
    using Pairs = QHash<QString, QString>;
    // Spaces and tabs around the fences, keys and values are ignored, but a carriage return after
    // a fence is not, so a file with Windows line endings has no front matter. A line splits at
    // its first colon, and the first of two equal keys wins. An empty block gives an empty map,
    // which differs from the nullopt for a block that is missing or never closed.
    const struct {
        const char* text;
        std::optional<Pairs> pairs;
    } cases[] = {
        {"---\ntitle: A\n---\nbody", Pairs {{"title", "A"}}},
        {" ---\t\n title : A: b \nno colon\n: empty key\ntitle: second\n --- \n", Pairs {{"title", "A: b"}}},
        {"---\n---\n", Pairs {}},
        {"---\ntitle: A\n", std::nullopt},
        {"---\r\ntitle: A\r\n---\r\n", std::nullopt},
        {"title: A\n---\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetStore::frontMatter(QString::fromUtf8(c.text)), c.pairs) << c.text;
}

TEST_F(MeetStoreFiles, RecentListsNewestFirstAndSkipsWhatItCannotRead)
{
    writeNotes(QStringLiteral("a-old"), "---\ntitle: Old\nstarted: 2025-03-01T10:00:00Z\nduration: 90.5\ntasks: 3\n---\n");
    writeNotes(QStringLiteral("b-same"), "---\ntitle: B\nstarted: 2025-03-02T10:00:00Z\n---\n");
    // The first title counts, and numbers that cannot be read, "+" and "soon", become 0 without
    // costing the meeting its place in the list.
    writeNotes(QStringLiteral("c-same"), "---\ntitle: C\ntitle: later\nstarted: 2025-03-02T10:00:00Z\ntasks: +\n"
                                         "duration: soon\n---\n");
    // An empty title is replaced by the stem. Noon at +02:00 is 10:00 UTC, so this meeting ties
    // with b-same and c-same, and "4x" is not read as 4.
    writeNotes(QStringLiteral("d-untitled"), "---\ntitle:\nstarted: 2025-03-02T12:00:00+02:00\ntasks: 4x\n---\n");
    // From here on the files are skipped: no start, a start in the wrong format, an unclosed
    // block, Windows line endings and a byte that is not valid UTF-8. The last one is well formed
    // and would be the newest, but its name ends in ".transcript.md", which marks it as a
    // transcript.
    writeNotes(QStringLiteral("e-no-start"), "---\ntitle: E\n---\n");
    writeNotes(QStringLiteral("f-bad-start"), "---\ntitle: F\nstarted: 2025-03-02 10:00\n---\n");
    writeNotes(QStringLiteral("g-unclosed"), "---\ntitle: G\nstarted: 2025-03-02T10:00:00Z\n");
    writeNotes(QStringLiteral("h-crlf"), "---\r\ntitle: H\r\nstarted: 2025-03-02T10:00:00Z\r\n---\r\n");
    writeNotes(QStringLiteral("i-latin1"), "---\ntitle: Caf\xe9\nstarted: 2025-03-02T10:00:00Z\n---\n");
    writeNotes(QStringLiteral("j.transcript"), "---\ntitle: J\nstarted: 2025-03-09T10:00:00Z\n---\n");

    std::vector<QString> ids;
    const auto all = store.recent(storeProject, 10);
    for (const MeetingRecord& record : all)
        ids.push_back(record.id);
    // Equal start seconds: the greater stem first.
    EXPECT_EQ(ids, (std::vector<QString> {"d-untitled", "c-same", "b-same", "a-old"}));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].title, QStringLiteral("d-untitled"));
    EXPECT_EQ(all[0].startedAt, QDateTime(QDate(2025, 3, 2), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(all[0].taskCount, 0);
    EXPECT_EQ(all[1].title, QStringLiteral("C"));
    EXPECT_EQ(all[1].taskCount, 0);
    EXPECT_EQ(all[1].duration, 0);
    EXPECT_EQ(all[3].duration, 90.5);
    EXPECT_EQ(all[3].taskCount, 3);
    // The path is derived from the stem; no such transcript was written here.
    EXPECT_EQ(all[3].transcriptPath, store.folder(storeProject) + QStringLiteral("/a-old.transcript.md"));

    EXPECT_EQ(store.recent(storeProject, 2).size(), 2u);
    // Neither an id that leads out of the project's folder nor an empty one gives a record.
    EXPECT_FALSE(store.record(QStringLiteral("../a-old"), storeProject));
    EXPECT_FALSE(store.record(QString(), storeProject));
}

TEST_F(MeetStoreFiles, RecentWithNoLimitOrNoFolderIsEmpty)
{
    // Before the first save the folder does not exist, which counts as no meetings and not as an
    // error. Later the three saved ones show that the empty results come from a limit of zero or
    // less.
    EXPECT_TRUE(store.recent(storeProject, 5).empty());
    saveSprintReview();
    saveSprintReview();
    saveSprintReview();
    EXPECT_EQ(store.recent(storeProject, 5).size(), 3u);
    EXPECT_TRUE(store.recent(storeProject, 0).empty());
    EXPECT_TRUE(store.recent(storeProject, -1).empty());
}
