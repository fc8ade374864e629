// The design team's records and their files, the slug of a job's files and
// the two image prompts.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTeam.h"
#include "core/Design/DesignTeamPrompts.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Written here in lower case with braces, while the encoded records below carry it in upper case
// without them, so comparing bytes also checks how ids are written.
const QUuid jobID = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));

// The result of parseDate is dereferenced unchecked, so the text must be one it accepts, such as
// 2025-01-02T03:04:05Z.
QDateTime at(const char* text)
{
    return *DesignTeamJSON::parseDate(QString::fromLatin1(text));
}

// Sets only the fields named here. Status, role, outputs and the optional fields keep their
// defaults, and the expected bytes below rely on these being queued, assets, an empty list and
// absent.
DesignJob heroJob(int count = 1)
{
    DesignJob job;
    job.id = jobID;
    job.brief = QStringLiteral("A quiet harbour at dawn, for the landing page");
    job.name = QStringLiteral("hero");
    job.count = count;
    job.size = QStringLiteral("square");
    job.model = QStringLiteral("codex/gpt-6-astra/");
    job.created = at("2025-01-02T03:04:05Z");
    return job;
}

// Log lines of the team's readers while it lives.
struct TeamLog {
    // Static because a message handler is a plain function pointer: the lambda can capture nothing
    // and so cannot reach an instance.
    static inline QStringList lines;
    // Installed while members are initialised, before the constructor body runs. Messages without
    // the prefix are dropped and none are passed on to the previous handler, so other Qt output is
    // silent while this object lives.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith(QLatin1String("Mirovanti: ")))
            lines << text;
    });
    // The list outlives each instance, so it is emptied here. Otherwise a test that counts lines
    // would also count those of the previous round.
    TeamLog() { lines.clear(); }
    ~TeamLog() { qInstallMessageHandler(previous); }
};

// GoogleTest builds a new fixture for each test, so each starts with an empty folder, which
// QTemporaryDir removes afterwards.
struct DesignTeamFiles : ::testing::Test {
    QTemporaryDir folder;
    // Members are initialised in the order of declaration: the folder must exist before its path
    // is resolved, and files needs the finished root. canonicalPath resolves symbolic links and
    // returns an empty string for a path that does not exist.
    QString root = QDir(folder.path()).canonicalPath();
    DesignFiles files {root};

    void write(const QString& path, const QByteArray& bytes) { files.write(bytes, path); }
    QByteArray read(const QString& path) { return files.read(path); }
};

} // namespace

TEST(DesignTeamRecords, AJobWithoutOptionalsIsWrittenInTheOneFormAndReadsBack)
{
    const QByteArray bytes = DesignTeamJSON::encode(heroJob().toJson());
    // The one form has keys in alphabetical order, no spaces, slashes escaped as \/ and dates in
    // UTC. Unset optional fields leave no key at all, but the empty outputs list is still written.
    EXPECT_EQ(bytes,
              QByteArray("{\"brief\":\"A quiet harbour at dawn, for the landing page\",\"count\":1,"
                         "\"created\":\"2025-01-02T03:04:05Z\",\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\","
                         "\"model\":\"codex\\/gpt-6-astra\\/\",\"name\":\"hero\",\"outputs\":[],\"role\":\"assets\","
                         "\"size\":\"square\",\"status\":\"queued\"}"));
    EXPECT_EQ(JsonDecoder(parseJson(bytes)).decode<DesignJob>(), heroJob());
}

TEST(DesignTeamRecords, OptionalFieldsTakeTheirPlacesInKeyOrder)
{
    DesignJob job = heroJob();
    job.status = DesignJob::Status::failed;
    job.started = at("2025-01-02T03:04:06Z");
    job.finished = at("2025-01-02T03:05:00Z");
    job.error = QStringLiteral("Codex is off in Settings");
    const Json object = parseJson(DesignTeamJSON::encode(job.toJson()));
    QStringList keys;
    for (const auto& [key, value] : object.items())
        keys << QString::fromStdString(key);
    // The ten keys of a plain job plus error, finished and started make thirteen.
    EXPECT_EQ(keys.join(u','),
              QStringLiteral("brief,count,created,error,finished,id,model,name,outputs,role,size,started,status"));
    EXPECT_EQ(object["finished"], "2025-01-02T03:05:00Z");
    EXPECT_EQ(JsonDecoder(object).decode<DesignJob>(), job);
}

TEST(DesignTeamRecords, DestinationsFollowTheCount)
{
    struct Case {
        int count;
        QStringList paths;
    };
    // Only a count of exactly 1 gives a name without a number. A count of 0 still yields one path,
    // but a numbered one, hero-1.png.
    for (const Case& c : {Case {1, {"assets/hero.png"}},
                          Case {3, {"assets/hero-1.png", "assets/hero-2.png", "assets/hero-3.png"}},
                          Case {0, {"assets/hero-1.png"}}})
        EXPECT_EQ(heroJob(c.count).destinations(), c.paths) << c.count;
}

TEST(DesignTeamRecords, DatesAreWholeSecondsInOneForm)
{
    // The value ends in 678 milliseconds, which are cut off and not rounded up: the text says 05,
    // not 06.
    EXPECT_EQ(DesignTeamJSON::dateText(QDateTime::fromMSecsSinceEpoch(1735787045678, Qt::UTC)),
              QStringLiteral("2025-01-02T03:04:05Z"));
    // Reading is stricter than writing: a fraction of a second is refused, not truncated.
    EXPECT_FALSE(DesignTeamJSON::parseDate(QStringLiteral("2025-01-02T03:04:05.5Z")));
    EXPECT_FALSE(DesignTeamJSON::parseDate(QStringLiteral("2025-01-02 03:04:05")));
    // Another offset is accepted and converted: 04:04:05 at +01:00 is the same instant as
    // 03:04:05Z.
    EXPECT_EQ(DesignTeamJSON::parseDate(QStringLiteral("2025-01-02T04:04:05+01:00")), at("2025-01-02T03:04:05Z"));
}

TEST_F(DesignTeamFiles, AReaderLeavesABadRecordOutLogsItAndReadsTheOthers)
{
    const QByteArray good = DesignTeamJSON::encode(heroJob().toJson());
    // Each bad record breaks one rule only: a date with a fraction, a status outside the known
    // ones, a required key that is missing. All keep the name hero, which the log line quotes.
    Json fractional = heroJob().toJson();
    fractional["created"] = "2025-01-02T03:04:05.250Z";
    Json unknown = heroJob().toJson();
    unknown["status"] = "paused";
    Json noOutputs = heroJob().toJson();
    noOutputs.erase("outputs");
    for (const Json& bad : {fractional, unknown, noOutputs}) {
        TeamLog log;
        // The bad record stands between two good ones, so getting both back shows that reading
        // goes on past it. They share an id, so the reader must not merge duplicates either.
        const QByteArray stored = "[" + good + "," + dumpJson(bad) + "," + good + "]";
        write(DesignJobs::file, stored);
        EXPECT_EQ(DesignJobs::list(root), (std::vector<DesignJob> {heroJob(), heroJob()})) << bad.dump();
        // An assertion that ends the test, because the next check indexes the first line.
        ASSERT_EQ(TeamLog::lines.size(), 1) << bad.dump();
        EXPECT_TRUE(TeamLog::lines[0].contains(QStringLiteral("a design job of jobs.json, hero, could not be read")))
            << TeamLog::lines[0].toStdString();
        EXPECT_EQ(read(DesignJobs::file), stored);
    }
}

TEST_F(DesignTeamFiles, AFileThatIsNoListIsLeftByAReaderAndAMissingOneReadsAsEmpty)
{
    // A missing file is a normal start: no records and no read-only state.
    KeptRecordFile missing = DesignJobs::keptFile(root);
    EXPECT_TRUE(DesignJobs::load(missing, root, false).empty());
    EXPECT_FALSE(missing.isReadOnly());
    EXPECT_TRUE(DesignAssets::list(root).empty());
    // One text is valid JSON but an object, the other is not JSON. Both load as empty without
    // throwing, just like a missing file, so readFailure is what tells them apart.
    for (const QByteArray& bytes : {QByteArray("{\"jobs\":[]}"), QByteArray("not json")}) {
        write(DesignJobs::file, bytes);
        KeptRecordFile unreadable = DesignJobs::keptFile(root);
        EXPECT_TRUE(DesignJobs::load(unreadable, root, false).empty());
        EXPECT_FALSE(unreadable.readFailure().isEmpty()) << bytes.toStdString();
        EXPECT_TRUE(DesignJobs::list(root).empty());
        EXPECT_EQ(read(DesignJobs::file), bytes);
    }
}

TEST_F(DesignTeamFiles, AppendingToAMissingFileMakesTheFolderAndTheFile)
{
    const DesignAsset asset {QStringLiteral("assets/hero.png"), QStringLiteral("A harbour"), QStringLiteral("codex/gpt-6-astra/"),
                             1536, 1024, at("2025-01-02T03:06:00Z"), jobID};
    DesignAssets::append({asset}, root);
    EXPECT_EQ(read(DesignAssets::file),
              QByteArray("[{\"created\":\"2025-01-02T03:06:00Z\",\"height\":1024,"
                         "\"job\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"model\":\"codex\\/gpt-6-astra\\/\","
                         "\"path\":\"assets\\/hero.png\",\"prompt\":\"A harbour\",\"width\":1536}]"));
    EXPECT_EQ(DesignAssets::list(root), std::vector<DesignAsset> {asset});
}

TEST_F(DesignTeamFiles, AppendingKeepsAHandEditedEntryByteForByte)
{
    // The spacing, plain slashes, lower-case id and unknown note key would all be lost if the
    // entry were decoded and encoded again.
    const QByteArray edited = "[\n  {\"path\": \"assets/old.png\", \"prompt\": \"kept\", \"model\": \"codex//\",\n"
                              "   \"width\": 10, \"height\": 20, \"created\": \"2024-05-06T07:08:09Z\",\n"
                              "   \"job\": \"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\", \"note\": \"mine\"}\n]\n";
    write(DesignAssets::file, edited);
    const DesignAsset added {QStringLiteral("assets/hero.png"), QStringLiteral("A harbour"), QStringLiteral("codex//"), 4, 3,
                             at("2025-01-02T03:06:00Z"), jobID};
    DesignAssets::append({added}, root);
    const QByteArray after = read(DesignAssets::file);
    // Everything before the closing bracket must survive, including the line break in front of it;
    // the new entry goes in after that.
    EXPECT_TRUE(after.startsWith(edited.left(edited.lastIndexOf(']')))) << after.toStdString();
    const std::vector<DesignAsset> listed = DesignAssets::list(root);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, QStringLiteral("assets/old.png"));
    EXPECT_EQ(listed[1], added);

    DesignAssets::append({}, root);
    EXPECT_EQ(DesignAssets::list(root), listed);
}

TEST_F(DesignTeamFiles, AppendingToInvalidJsonThrowsWithTheFileUnchanged)
{
    // Unlike the readers, append throws on a file it cannot parse as a list, whether cut short or
    // an object, and writes nothing.
    for (const QByteArray& text : {QByteArray("[{\"path\": "), QByteArray("{\"path\": \"x\"}")}) {
        write(DesignAssets::file, text);
        EXPECT_ANY_THROW(DesignAssets::append({DesignAsset {}}, root));
        EXPECT_EQ(read(DesignAssets::file), text);
    }
}

TEST(DesignTeamSlug, FoldsSplitsAndCuts)
{
    struct Case {
        QString text;
        QString slug;
    };
    const QString letters(100, u'a');
    // The space becomes a dash at position 64, so the cut to 64 characters would end in that dash.
    // It is dropped too, leaving 63 letters.
    const QString dashAt64 = QString(63, u'b') + QStringLiteral(" tail");
    // Accents fold to plain letters, a run of other characters becomes one dash, and none is left
    // at the end. Text with nothing usable falls back to asset.
    for (const Case& c : {Case {QStringLiteral("Hero Image!! (final)"), QStringLiteral("hero-image-final")},
                          Case {QStringLiteral("Caf\u00E9 Cr\u00E8me"), QStringLiteral("cafe-creme")},
                          Case {QStringLiteral("!!!"), QStringLiteral("asset")},
                          Case {QString(), QStringLiteral("asset")},
                          Case {letters, QString(64, u'a')},
                          Case {dashAt64, QString(63, u'b')}})
        EXPECT_EQ(DesignTeamPrompts::slug(c.text), c.slug) << c.text.toStdString();
}

TEST(DesignTeamPrompts, CodexSquareAndAgyPortraitPromptsMatchTheirGoldenFiles)
{
    const QString root = QStringLiteral("/work/designs/harbour");
    const QString direction = QStringLiteral("Muted blues, long shadows.");
    const QString palette = QStringLiteral("{\n  \"colors\": {\n    \"ink\": \"#102030\"\n  }\n}");
    const auto golden = [](const QString& name) {
        QFile file(fixture(QStringLiteral("design-team/") + name));
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. A file that fails
        // to open then reads as empty text.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(file.readAll());
    };
    EXPECT_EQ(DesignTeamPrompts::prompt(heroJob(), root, direction, palette), golden(QStringLiteral("codex-square.txt")));
    DesignJob portrait = heroJob(3);
    portrait.size = QStringLiteral("portrait");
    const QString agy = DesignTeamPrompts::agyPrompt(portrait, root, direction, palette);
    EXPECT_EQ(agy, golden(QStringLiteral("agy-portrait-3.txt")));
    // Also spelled out here, so that the names, the ratio and the paths stay checked when a golden
    // file is rewritten.
    EXPECT_TRUE(agy.contains(QStringLiteral("ImageName: hero-1, hero-2, hero-3.\nAspectRatio: 2:3.\n")));
    EXPECT_TRUE(agy.contains(root + QStringLiteral("/assets/.agy/hero-3.jpg\n")));
}

TEST(DesignTeamPrompts, AnEmptyArtDirectionKeepsBothHeadings)
{
    DesignJob landscape = heroJob();
    landscape.size = QStringLiteral("landscape");
    // With no direction text, its heading is followed directly by the blank line that separates
    // the palette, hence three line breaks in a row.
    const QString headings = QStringLiteral("\n\nArt direction (art-direction.md):\n\n\nPalette (theme.json):\n{}");
    const QString codex = DesignTeamPrompts::prompt(landscape, QStringLiteral("/d"), {}, QStringLiteral("{}"));
    EXPECT_TRUE(codex.contains(headings));
    EXPECT_TRUE(codex.contains(QStringLiteral("Aspect ratio: landscape 3:2.\n")));
    const QString agy = DesignTeamPrompts::agyPrompt(landscape, QStringLiteral("/d"), {}, QStringLiteral("{}"));
    EXPECT_TRUE(agy.contains(headings));
    EXPECT_TRUE(agy.contains(QStringLiteral("AspectRatio: 3:2.\n")));
}
