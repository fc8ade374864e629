// The design-studio server's listing, shot and pick tools over a design folder.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLayout.h"
#include "core/Design/DesignShotMetadata.h"
#include "core/Design/DesignStudioMCP.h"

#include "tests/core/Design/RecordingBridge.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
namespace Studio = DesignStudioMCP;

namespace {

// The first 24 bytes of a PNG of the given size, and a little more.
QByteArray pngOf(quint32 width, quint32 height)
{
    // The length is given because the text holds zero bytes, and without it the copy would stop at
    // the first one. Eight bytes of signature, four of length and four of chunk name make 16.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Highest byte first, as PNG stores its numbers: 1200 is 0x04B0, so it becomes 00 00 04 B0.
    // The width comes before the height.
    for (const quint32 value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xff));
    return bytes + "rest";
}

// Calls the tools directly in the test's own process, over a design in a temporary folder. The
// endpoint file does not exist at first, which stands for a closed app; a test that wants the app
// running starts a bridge and writes its port there.
class DesignStudioTools : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/design");
    QString endpointFile = folder.filePath(QStringLiteral("bridge.json"));
    // Copies the two paths above, so both must be declared before it.
    Studio::Context context {root, endpointFile};

    void SetUp() override { put(QStringLiteral("theme.json"), "{}"); }
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
    // Says where the app listens. Tests also write the port of a bridge that is already gone, to
    // look like an app that has quit.
    void writeEndpoint(int port)
    {
        QFile file(endpointFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"port":)" + QByteArray::number(port) + R"(,"token":"tok"})");
    }
    // A shot on disk whose manifest stamp matches the current sources, or not.
    void shoot(const QString& artboard, int width, bool fresh, const QByteArray& png = pngOf(1200, 3400))
    {
        // The picture and its manifest entry are written separately, so a test can later replace
        // one and leave the other alone.
        put(DesignShotMetadata::shotPath(artboard, width), png);
        Json manifest = Json::object();
        // Carries over the entries already there, so that several shots can be added one after
        // another.
        for (const auto& [key, value] : DesignShotMetadata::manifest(root))
            manifest[key.toStdString()] = value.toStdString();
        // A fresh stamp is worked out from the sources as they are now, so the artboard must exist
        // and must not change afterwards. With fresh set to false no request is built, and the
        // artboard may be missing.
        manifest[DesignShotMetadata::key(artboard, width).toStdString()]
            = fresh ? DesignShotMetadata::request(root, artboard, width)->stamp.toStdString() : "old";
        put(DesignShotMetadata::manifestFile, QByteArray::fromStdString(manifest.dump()));
    }
    Json run(const char* tool, const Json& arguments) { return Studio::call(QString::fromLatin1(tool), arguments, context); }
    // Turns a refusal into its text, so that it can be compared like a result. Other exceptions
    // are not caught and fail the test.
    QString refusal(const char* tool, const Json& arguments)
    {
        try {
            run(tool, arguments);
        } catch (const MCPError& error) {
            return error.text();
        }
        // Marks a call that went through. The remote test compares against this text to recognise
        // success.
        return QStringLiteral("(no refusal)");
    }
    // The first block of a result is the text; a shot has its picture in the second.
    static QString text(const Json& blocks) { return QString::fromStdString(blocks[0]["text"].get<std::string>()); }
};

TEST_F(DesignStudioTools, AnEmptyDesignIsListedWithItsThemeAndTheModesExportLine)
{
    // The steps are put in number order and not in text or file order: 900, 50 and x come out as
    // x,50,900. The other colours are the defaults, which stay when a theme adds its own.
    put(QStringLiteral("theme.json"), R"({"colors":{"ink":{"900":"#000","50":"#fff","x":"#111"}}})");
    const QString colours = QStringLiteral(
        "Theme colours: accent (50,100,200,300,400,500,600,700,800,900,950); brand (50,100,200,300,400,500,600,700,800,"
        "900,950); danger (50,100,200,300,400,500,600,700,800,900); flame (50,100,200,300,400,500,600,700,800,900); info "
        "(50,100,200,300,400,500,600,700,800,900); ink (x,50,900); iris (50,100,200,300,400,500,600,700,800,900); success "
        "(50,100,200,300,400,500,600,700,800,900,950); warning (50,100,200,300,400,500,600,700,800,900)");
    EXPECT_EQ(Studio::listing(root, false),
              QStringLiteral("Artboards (0):\n- none yet \u2014 write artboards/<name>.tsx\n\n") + colours
                  + QStringLiteral("\nLinked folders (read-only): none\nExport: person-only \u2014 the studio toolbar's "
                                   "Export to Project; never write outside this root."));
    // The flag picks the read-only mode's wording, where exporting is a tool and not something
    // left to the person.
    EXPECT_TRUE(Studio::listing(root, true).endsWith(
        QStringLiteral("\nExport: design_export writes into the Work project (default action create; overwrite only when asked).")));
    EXPECT_EQ(text(run("design_list", Json::object())), Studio::listing(root, false));
}

// The three artboards differ in where the facts come from: a has a device comment, b a page entry,
// and c neither a page entry nor a layout. The expected lines show which source wins and what is
// left out when there is none.
TEST_F(DesignStudioTools, EachArtboardLineShowsItsPageDeviceHeightAndShots)
{
    put(QStringLiteral("artboards/a.tsx"), "// @device: phone\nexport default () => null;\n");
    put(QStringLiteral("artboards/b.tsx"), "export default () => null;\n");
    put(QStringLiteral("artboards/c.tsx"), "// @device: tablet\n");
    // This page gives b both its title and its device, although b has no device comment. The
    // others take their titles from their file names.
    put(QStringLiteral("pages.json"), R"({"version":1,"pages":[{"name":"Landing","artboard":"artboards/b.tsx","device":"desktop"}]})");
    DesignLayout layout;
    // A height with a fraction, to show the rounding: 812.5 is listed as 813.
    layout.boards[QStringLiteral("artboards/a.tsx")] = {0, 0, 390, 812.5};
    // A board without a measured height, so its line leaves that part out.
    layout.boards[QStringLiteral("artboards/b.tsx")] = {0, 0, std::nullopt, std::nullopt};
    layout.write(root);
    shoot(QStringLiteral("artboards/a.tsx"), 390, false);
    shoot(QStringLiteral("artboards/a.tsx"), 768, true); // not a width of a phone artboard
    shoot(QStringLiteral("artboards/b.tsx"), 1200, true);
    // The word stale follows the width it belongs to, so 1200 stands without it. The width 768 has
    // no shot and is not mentioned.
    shoot(QStringLiteral("artboards/b.tsx"), 390, false);
    const QStringList lines = Studio::listing(root, false).split(u'\n');
    EXPECT_EQ(lines.mid(0, 4),
              (QStringList {QStringLiteral("Artboards (3):"),
                            QStringLiteral("- artboards/a.tsx \u2014 \"A\" \u00B7 phone 390 \u00B7 height 813 \u00B7 shots 390 stale"),
                            QStringLiteral("- artboards/b.tsx \u2014 \"Landing\" \u00B7 desktop 1200 \u00B7 shots 1200, 390 stale"),
                            QStringLiteral("- artboards/c.tsx \u2014 \"C\" \u00B7 tablet 768 \u00B7 no shot")}));
    // Without a readable layout there is no height anywhere.
    put(DesignLayout::file, "{");
    // An unreadable layout costs just the height; the device and the shots are still listed.
    EXPECT_EQ(Studio::listing(root, false).split(u'\n')[1],
              QStringLiteral("- artboards/a.tsx \u2014 \"A\" \u00B7 phone 390 \u00B7 shots 390 stale"));
}

TEST_F(DesignStudioTools, LinkedFoldersComeFromTheProjectsFileTwoLevelsUp)
{
    // The projects file lies in store, the folder above designs, and the entry is matched by the
    // design's folder name, d1.
    const QString designs = folder.filePath(QStringLiteral("store/designs"));
    const QString design = designs + QStringLiteral("/d1");
    DesignFiles(design).write("{}", QStringLiteral("theme.json"));
    // The entry for d0 comes first and names another folder, so taking the first entry without
    // comparing ids would fail.
    DesignFiles(folder.filePath(QStringLiteral("store")))
        .write(R"({"projects":[{"id":"d0","linkedFolders":["/no"]},{"id":"d1","linkedProjectPath":"/code/app"}]})",
               QStringLiteral("projects.json"));
    EXPECT_TRUE(Studio::listing(design, false).contains(QStringLiteral("\nLinked folders (read-only): /code/app\n")));
    // With both fields present the list of folders wins, and /c is not shown.
    DesignFiles(folder.filePath(QStringLiteral("store")))
        .write(R"({"projects":[{"id":"d1","linkedFolders":["/a","/b"],"linkedProjectPath":"/c"}]})", QStringLiteral("projects.json"));
    EXPECT_TRUE(Studio::listing(design, false).contains(QStringLiteral("\nLinked folders (read-only): /a, /b\n")));
}

TEST_F(DesignStudioTools, AWorkDesignListsItsWorkProjectAsTheLinkedFolder)
{
    Studio::Context work = context;
    work.work = QStringLiteral("/code/shop");
    // There is no projects file here, so the path can come from nowhere but the context.
    const QString listed = text(Studio::call(QStringLiteral("design_list"), Json::object(), work));
    EXPECT_TRUE(listed.contains(QStringLiteral("\nLinked folders (read-only): /code/shop\n"))) << listed.toStdString();
}

TEST_F(DesignStudioTools, AnArtboardIsNamedByPathFileOrNameAndTheWidthByTheDevice)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    put(QStringLiteral("artboards/phone.tsx"), "// @device: phone\n");
    put(QStringLiteral("artboards/tab.tsx"), "// @device: tablet\n");
    // The last form has blanks around it, which are dropped before the lookup.
    for (const char* asked : {"home", "home.tsx", "artboards/home.tsx", " home\t"})
        EXPECT_EQ(Studio::resolveArtboard({{"artboard", asked}}, root), QStringLiteral("artboards/home.tsx")) << asked;
    struct Case {
        Json arguments;
        QString refusal;
    };
    // Names are compared with their case, so Home does not find home, and the refusal lists the
    // names that would work. A name that is blank or not a text counts as missing.
    const std::vector<Case> cases {
        {{{"artboard", "Home"}}, "No artboard Home \u2014 artboards: home, phone, tab."},
        {{{"artboard", "  "}}, "artboard is required"},
        {{{"artboard", 3}}, "artboard is required"},
        {Json::object(), "artboard is required"},
        {{{"artboard", "home"}, {"width", 1024}}, "width must be 1200, 768 or 390"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal("design_shot", c.arguments), c.refusal) << c.arguments.dump();
    // A width given as text is ignored and not refused, so the phone's own width is used.
    EXPECT_EQ(Studio::shotWidth({{"width", "1200"}}, QStringLiteral("artboards/phone.tsx"), root), 390);
    // The default is the first of the artboard's widths, which for a tablet is 1200 and not 768.
    EXPECT_EQ(Studio::shotWidth(Json::object(), QStringLiteral("artboards/tab.tsx"), root), 1200);
    EXPECT_EQ(Studio::shotWidth({{"width", 768}}, QStringLiteral("artboards/home.tsx"), root), 768);
    // A number written with a fraction of zero counts as whole. The width may also be one that the
    // artboard's device does not list.
    EXPECT_EQ(Studio::shotWidth(Json::parse(R"({"width":768.0})"), QStringLiteral("artboards/phone.tsx"), root), 768);

    // This design folder does not exist, which gives the other ending of the sentence: there are
    // no names to offer.
    const Studio::Context empty {folder.filePath(QStringLiteral("none")), endpointFile};
    try {
        Studio::call(QStringLiteral("design_shot"), {{"artboard", "x"}}, empty);
        // Without this a call that succeeds would pass the test unnoticed.
        ADD_FAILURE();
    } catch (const MCPError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No artboard x \u2014 there are no artboards yet."));
    }
}

TEST_F(DesignStudioTools, AFreshShotComesBackWithoutAskingTheApp)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    shoot(QStringLiteral("artboards/home.tsx"), 1200, true);
    // The app is running and would answer, so the empty request list at the end shows that the
    // stamp alone settled the matter.
    test::RecordingBridge app(200, "{}");
    writeEndpoint(app.port());
    const Json result = run("design_shot", {{"artboard", "home"}});
    EXPECT_TRUE(text(result).startsWith(QStringLiteral("artboards/home.tsx at 1200px, 1200\u00D73400, captured ")));
    EXPECT_TRUE(text(result).endsWith(QStringLiteral(" ago.")));
    // The picture's bytes are sent unchanged as base64, including the four that follow the header.
    EXPECT_EQ(result[1], (Json {{"type", "image"}, {"data", pngOf(1200, 3400).toBase64().toStdString()}, {"mimeType", "image/png"}}));
    EXPECT_TRUE(app.requests().isEmpty());
}

// A capture is the design's own file: one that is a FIFO is refused at once
// rather than waited on, one linked out of the design is never sent.
TEST_F(DesignStudioTools, ACaptureThatIsAFifoOrALinkOutIsNoCapture)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    // The entry stays fresh while the file behind it is swapped, so the refusals below are due to
    // the kind of file.
    shoot(QStringLiteral("artboards/home.tsx"), 1200, true);
    test::RecordingBridge app(200, "{}");
    writeEndpoint(app.port());
    const QString capture = root + u'/' + DesignShotMetadata::shotPath(QStringLiteral("artboards/home.tsx"), 1200);
    QTemporaryDir elsewhere;
    const QString secret = elsewhere.filePath(QStringLiteral("secret.png"));
    QFile out(secret);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A proper PNG header, so that the content would give no reason to refuse it.
    out.write(pngOf(1200, 3400));
    out.close();
    for (const bool fifo : {true, false}) {
        // The first round removes the real capture and the second removes the FIFO, so each kind
        // of file takes the same path.
        ASSERT_TRUE(QFile::remove(capture));
        if (fifo)
            ASSERT_EQ(mkfifo(QFile::encodeName(capture).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(secret, capture));
        EXPECT_TRUE(refusal("design_shot", {{"artboard", "home"}})
                        .startsWith(QStringLiteral("No capture of artboards/home.tsx at 1200px")))
            << fifo;
    }
}

TEST_F(DesignStudioTools, WithTheAppClosedAStaleShotComesBackMarkedAndAMissingOneIsRefused)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    // With neither a capture nor an app there is nothing to show, and the refusal also says what
    // to open.
    EXPECT_EQ(refusal("design_shot", {{"artboard", "home"}}),
              QStringLiteral("No capture of artboards/home.tsx at 1200px. The design bridge is unavailable. Open this Work "
                             "project's Design studio on the connected computer and try again."));
    // Not a PNG, so no size can be read from it. The first line then leaves out the width and
    // height but still gives the age.
    shoot(QStringLiteral("artboards/home.tsx"), 1200, false, "not a png");
    const Json result = run("design_shot", {{"artboard", "home"}});
    const QStringList lines = text(result).split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("artboards/home.tsx at 1200px, captured "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("STALE: taken before the latest edits, and Mirovanti is not running to render a new "
                                       "one \u2014 open the Design section in Mirovanti."));
    // An app that has gone away since it wrote its endpoint counts as closed too.
    int gone = 0;
    {
        test::RecordingBridge app(200, "{}");
        // Keeps the port after the bridge has been destroyed at the end of this block, so that
        // nothing answers there.
        gone = app.port();
    }
    writeEndpoint(gone);
    // Two lines again: the picture's line and the STALE line, as with no endpoint file at all.
    EXPECT_EQ(text(run("design_shot", {{"artboard", "home"}})).split(u'\n').size(), 2);
}

TEST_F(DesignStudioTools, AStaleShotIsRenderedByTheAppAndItsRefusalsPassThrough)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    shoot(QStringLiteral("artboards/home.tsx"), 1200, false);
    {
        test::RecordingBridge app(200, "{}");
        writeEndpoint(app.port());
        // A reply without an error counts as rendered. This bridge draws nothing and the manifest
        // still says old, yet the picture on disk comes back without the STALE line.
        EXPECT_EQ(text(run("design_shot", {{"artboard", "home"}})).split(u'\n').size(), 1);
        ASSERT_EQ(app.requests().size(), 1);
        EXPECT_TRUE(app.requests()[0].head.startsWith("POST /shot "));
        // The app receives the full artboard path and the width already settled, although the
        // caller gave just a name.
        EXPECT_EQ(Json::parse(app.requests()[0].body.toStdString()),
                  (Json {{"root", root.toStdString()}, {"artboard", "artboards/home.tsx"}, {"width", 1200}}));
    }
    {
        // The status is 200 even for a failure, so the error has to be read from the body. Its
        // text reaches the caller unchanged, and the stale picture is not used instead.
        test::RecordingBridge app(200, R"({"error":"the artboard did not render"})");
        writeEndpoint(app.port());
        EXPECT_EQ(refusal("design_shot", {{"artboard", "home"}}), QStringLiteral("the artboard did not render"));
    }
}

// On a remote host the reply names an uploaded file and the stamp it was rendered from. Both are
// checked before anything is copied into the design, and the refused replies come first so that
// the missing .shots folder can be checked.
TEST_F(DesignStudioTools, ARemoteRenderIsCopiedOnlyFromInsideTheUploadFolderAndWithTheCurrentStamp)
{
    put(QStringLiteral("artboards/home.tsx"), "x");
    const QString uploads = Studio::uploadFolder();
    QDir().mkpath(uploads);
    const QString upload = uploads + QStringLiteral("shot-1.png");
    // The writer takes paths relative to its root, so with the file system's root the leading
    // slash has to go.
    DesignFiles(QDir::rootPath()).write(pngOf(1200, 900), upload.mid(1));
    const QString stamp = DesignShotMetadata::request(root, QStringLiteral("artboards/home.tsx"), 1200)->stamp;
    // Runs one shot in remote mode with the given reply and returns its refusal or the no-refusal
    // mark. The port and token come from the environment here, not from the endpoint file.
    const auto remoteShot = [&](const Json& reply) {
        test::RecordingBridge relay(200, QByteArray::fromStdString(reply.dump()));
        qputenv("MIROVANTI_DESIGN_REMOTE", "1");
        qputenv("MIROVANTI_PORT", QByteArray::number(relay.port()));
        qputenv("MIROVANTI_TOKEN", "tok");
        const QString outcome = refusal("design_shot", {{"artboard", "home"}});
        // The variables belong to the whole process, so they are cleared before returning;
        // otherwise later tests would run in remote mode too.
        qunsetenv("MIROVANTI_DESIGN_REMOTE");
        qunsetenv("MIROVANTI_PORT");
        qunsetenv("MIROVANTI_TOKEN");
        return outcome;
    };
    const QString changed = QStringLiteral("Design changed during capture; retry the shot");
    // In order: nothing at all, no stamp, a path that climbs out of the folder, a path elsewhere,
    // and a good path with an old stamp.
    for (const Json& reply : {Json::object(), Json {{"path", upload.toStdString()}},
                              Json {{"path", (uploads + QStringLiteral("../x")).toStdString()}, {"stamp", stamp.toStdString()}},
                              Json {{"path", "/etc/passwd"}, {"stamp", stamp.toStdString()}},
                              Json {{"path", upload.toStdString()}, {"stamp", "2:old"}}}) {
        EXPECT_EQ(remoteShot(reply), changed) << reply.dump();
        // The refusal comes before any write, so not even the folder for shots exists.
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.shots")));
    }
    // A link inside the upload folder that leads out of it is refused as well.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("design/artboards/home.tsx")), uploads + QStringLiteral("link.png")));
    EXPECT_EQ(remoteShot({{"path", (uploads + QStringLiteral("link.png")).toStdString()}, {"stamp", stamp.toStdString()}}), changed);

    EXPECT_EQ(remoteShot({{"path", upload.toStdString()}, {"stamp", stamp.toStdString()}}), QStringLiteral("(no refusal)"));
    EXPECT_EQ(DesignFiles(root).read(QStringLiteral(".shots/home@1200.png")), pngOf(1200, 900));
    // The manifest takes over the stamp from the reply. It equals that of the current sources,
    // which is why the shot counts as fresh on the next line.
    EXPECT_EQ(DesignShotMetadata::manifest(root).at(QStringLiteral("artboards/home.tsx@1200")), stamp);
    EXPECT_TRUE(Studio::isFresh(root, QStringLiteral("artboards/home.tsx"), 1200));
    // The upload is copied and not moved.
    EXPECT_TRUE(QFile::exists(upload));
}

TEST_F(DesignStudioTools, PngSizesAndAges)
{
    EXPECT_EQ(Studio::pngSize(pngOf(390, 844)), (std::pair<quint32, quint32> {390, 844}));
    // The height ends at byte 24, so 23 bytes are one too few.
    EXPECT_FALSE(Studio::pngSize(pngOf(390, 844).left(23)));
    // Long enough, but without the signature.
    EXPECT_FALSE(Studio::pngSize(QByteArray(30, 'x')));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ages are cut down and not rounded: 3599 s is 59 min and 86399 s is 23 h. A time in the
    // future counts as 0 s.
    const std::vector<std::pair<qint64, QString>> ages {{59, "59 s"},  {60, "1 min"}, {3599, "59 min"}, {3600, "1 h"},
                                                        {86399, "23 h"}, {86400, "1 d"}, {-5, "0 s"}};
    for (const auto& [seconds, text] : ages)
        EXPECT_EQ(Studio::age(now.addSecs(-seconds), now), text) << seconds;
}

TEST_F(DesignStudioTools, APickChecksItsOptionsBeforeAnythingIsSent)
{
    // Builds valid options with the ids 0, 1, 2 and so on, so that nothing but their number can be
    // at fault.
    const auto options = [](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"id", std::to_string(i)}, {"label", "L"}});
        return list;
    };
    struct Case {
        Json arguments;
        QString refusal;
    };
    // The list is checked first, then each id and label, then the ids against each other. An entry
    // that is not an object gets the sentence about the number of options.
    const std::vector<Case> cases {
        {{{"options", options(1)}}, "design_pick takes between two and eight options"},
        {{{"options", options(9)}}, "design_pick takes between two and eight options"},
        {{{"options", "two"}}, "design_pick takes between two and eight options"},
        {{{"options", {{{"id", "a"}, {"label", "A"}}, 3}}}, "design_pick takes between two and eight options"},
        {{{"options", {{{"id", 1}, {"label", "A"}}, {{"id", "b"}, {"label", "B"}}}}}, "every option needs a non-empty id and label"},
        {{{"options", {{{"id", "a"}, {"label", " \n"}}, {{"id", "b"}, {"label", "B"}}}}}, "every option needs a non-empty id and label"},
        {{{"options", {{{"id", "a"}, {"label", "A"}}, {{"id", "a"}, {"label", "B"}}}}}, "option ids must be unique"},
        // No app: the pick's own sentence.
        {{{"options", options(2)}}, Studio::pickClosed},
        {{{"options", options(8)}}, Studio::pickClosed},
    };
    // No endpoint file exists here, so the valid picks with two and eight options get as far as
    // looking for the app, which shows that they passed the checks.
    for (const Case& c : cases)
        EXPECT_EQ(refusal("design_pick", c.arguments), c.refusal) << c.arguments.dump();
    EXPECT_EQ(Studio::pickClosed, QStringLiteral("The design bridge is unavailable. Open this Work project's Design studio "
                                                 "on the connected computer and call design_pick again, or ask in words."));
}

TEST_F(DesignStudioTools, APickSendsTheCardsAndSaysWhatWasChosenAndWhichPicturesCouldNotBeShown)
{
    // The artboard file is not needed, because a stale entry is written without reading it.
    shoot(QStringLiteral("artboards/home.tsx"), 1200, false);
    put(QStringLiteral("art/logo.PNG"), "p");
    put(QStringLiteral("art/logo.svg"), "s");
    // The reply has no label, so the id is used in its place, which gives "b" twice in the answer.
    test::RecordingBridge app(200, R"({"outcome":"chose","id":"b"})");
    writeEndpoint(app.port());
    // The first two ids differ by a blank and are both accepted, so ids are compared as written.
    // The images cover a shot, an unsupported type, a web address, an extension in capitals,
    // another scheme, a path out of the design and a blank.
    const Json options = Json::array({
        {{"id", " a"}, {"label", "A"}, {"image", ".shots/home@1200.png"}, {"note", "n"}},
        {{"id", "a"}, {"label", "B"}, {"image", "art/logo.svg"}},
        {{"id", "c"}, {"label", "C"}, {"image", "https://example.com/x.jpg"}},
        {{"id", "d"}, {"label", "D"}, {"image", "art/logo.PNG"}},
        {{"id", "e"}, {"label", "E"}, {"image", "ftp://example.com/x.png"}},
        {{"id", "f"}, {"label", "F"}, {"image", "../theme.json"}},
        {{"id", "g"}, {"label", "G"}, {"image", "  "}},
    });
    const Json result = run("design_pick", {{"title", ""}, {"options", options}});
    // Pictures that cannot be shown are listed in the order of the options. The blank one counts
    // as no picture and is not reported.
    EXPECT_EQ(text(result), QStringLiteral("chose b \u2014 b.\nShown without a picture (not an image inside the project, "
                                           "nor an http(s) URL): art/logo.svg, ftp://example.com/x.png, ../theme.json"));
    ASSERT_EQ(app.requests().size(), 1);
    EXPECT_TRUE(app.requests()[0].head.startsWith("POST /pick "));
    // The options go out as they came, including the image references that the answer reports.
    EXPECT_EQ(Json::parse(app.requests()[0].body.toStdString()),
              (Json {{"root", root.toStdString()}, {"title", ""}, {"options", options}}));
}

// Three ways to fail: the app refuses, the app is gone, or its reply is not an object. Each gives
// a sentence for the caller instead of a made-up choice.
TEST_F(DesignStudioTools, APickThatTheAppRefusesOrCannotTakeFailsWithItsSentence)
{
    const Json arguments {{"options", {{{"id", "a"}, {"label", "A"}}, {{"id", "b"}, {"label", "B"}}}}};
    {
        test::RecordingBridge app(200, R"({"error":"Open the design studio first"})");
        writeEndpoint(app.port());
        EXPECT_EQ(refusal("design_pick", arguments), QStringLiteral("Open the design studio first"));
    }
    int gone = 0;
    {
        test::RecordingBridge app(200, "{}");
        gone = app.port();
    }
    writeEndpoint(gone);
    EXPECT_EQ(refusal("design_pick", arguments), Studio::pickClosed);
    {
        // This is well-formed JSON, but the bridge has to answer with an object, so it gets the
        // same sentence as unreadable text.
        test::RecordingBridge app(200, "[1]");
        writeEndpoint(app.port());
        EXPECT_EQ(refusal("design_pick", arguments), QStringLiteral("Design bridge returned invalid JSON"));
    }
}

TEST_F(DesignStudioTools, EveryPickOutcomeSaysPlainlyWhetherSomethingWasChosen)
{
    // Shared by all the outcomes without a choice, so that the model is told not to pick for the
    // person.
    const QString ask = QStringLiteral(" Nothing was chosen. Ask them in words which one they want \u2014 do not assume one and carry on.");
    // In the second case the id is missing and the label is a number, so both places stay empty.
    // An outcome that is missing or not a text falls to the last sentence.
    const std::vector<std::pair<const char*, QString>> cases {
        {R"({"outcome":"chose","id":"a","label":"Calm"})", "chose a \u2014 Calm."},
        {R"({"outcome":"chose","label":7})", "chose  \u2014 ."},
        {R"({"outcome":"cancelled"})", "cancelled: they dismissed the picker." + ask},
        {R"({"outcome":"timedOut"})", "timedOut: nobody answered and the picker closed itself." + ask},
        {R"({"outcome":"superseded"})", "superseded: a later design_pick replaced this one." + ask},
        {R"({})", "The studio answered with nothing usable." + ask},
        {R"({"outcome":3})", "The studio answered with nothing usable." + ask},
    };
    for (const auto& [reply, answer] : cases)
        EXPECT_EQ(Studio::pickAnswer(Json::parse(reply)), answer) << reply;
}

TEST_F(DesignStudioTools, SearchFindsWhatTheProjectSaysWithFileAndLine)
{
    QStringList artboards;
    // Makes 25 matching artboards, s00 to s24, which is more than the largest limit of 20, so the
    // cap can be seen in the result.
    for (int i = 0; i < 25; ++i)
        put(QStringLiteral("artboards/s%1.tsx").arg(i, 2, 10, QChar(u'0')), "export default function S() { return <p>checkout</p>; }");
    put(QStringLiteral("brief.md"), "Intro line\n## Checkout flow\n  " + QByteArray(601, 'x') + "  \n");
    struct Case {
        Json arguments;
        int blocks;
    };
    // The default is 8. Whole numbers are pulled into 1 to 20, so 0 and -4 give 1 and 50 gives 20.
    // A text or 2.5 is ignored, while 3.0 counts as 3.
    for (const Case& c : std::vector<Case> {{{{"query", "checkout"}}, 8},
                                            {{{"query", "checkout"}, {"limit", 0}}, 1},
                                            {{{"query", "checkout"}, {"limit", -4}}, 1},
                                            {{{"query", "checkout"}, {"limit", 50}}, 20},
                                            {{{"query", "checkout"}, {"limit", "3"}}, 8},
                                            {{{"query", "checkout"}, {"limit", 2.5}}, 8},
                                            {{{"query", "checkout"}, {"limit", 3.0}}, 3}})
        EXPECT_EQ(text(run("design_search", c.arguments)).split(QStringLiteral("\n\n---\n\n")).size(), c.blocks)
            << c.arguments.dump();
    const QString first = text(run("design_search", {{"query", " checkout flow\n"}, {"limit", 1}}));
    // The passage is cut at 600 characters: 16 for the heading, one line break and two blanks make
    // 19, which leaves 581 of the 601 letters.
    EXPECT_EQ(first, QStringLiteral("brief.md:2 \u2014 brief.md \u2014 Checkout flow\n## Checkout flow\n  ")
                         + QString(581, u'x') + u'\u2026');
    EXPECT_EQ(refusal("design_search", {{"query", " \n\t"}}), QStringLiteral("query is required"));
    EXPECT_EQ(refusal("design_search", {{"query", 3}}), QStringLiteral("query is required"));
    // A query without letters or digits is valid and finds nothing, unlike a blank one, which is
    // refused.
    EXPECT_EQ(text(run("design_search", {{"query", "!!"}})), QStringLiteral("Nothing in the project matches !!."));
    // A huge query comes back in part, with its length.
    const std::string huge = "!" + std::string(999'999, 'q');
    EXPECT_EQ(text(run("design_search", {{"query", huge}})),
              QStringLiteral("Nothing in the project matches !") + QString(199, u'q')
                  + QStringLiteral("\u2026(1000000 characters)."));
}

TEST_F(DesignStudioTools, LintChecksOneArtboardOrAllOfThemAndTheDesignSystem)
{
    put(QStringLiteral("artboards/a.tsx"), "export default function A() { return <div className=\"bg-blue-500\"/>; }");
    put(QStringLiteral("artboards/b.tsx"), "export default function B() { return null; }");
    put(QStringLiteral("design-system.tsx"), "export const Box = () => <div className=\"h-[100vh]\"/>;");
    // The design system has an issue of its own, but it is not reported when a single artboard is
    // asked for.
    EXPECT_EQ(text(run("design_lint", {{"artboard", "b"}})), QStringLiteral("No issues"));
    // A blank name means all artboards, just like a missing one. The design system comes after
    // them, and b adds no line.
    const QStringList all = text(run("design_lint", {{"artboard", "   "}})).split(u'\n');
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].startsWith(QStringLiteral("artboards/a.tsx:1: raw-color: `bg-blue-500` \u2014 ")));
    EXPECT_TRUE(all[1].startsWith(QStringLiteral("design-system.tsx:1: viewport: `100vh` \u2014 ")));
    EXPECT_EQ(text(run("design_lint", Json::object())), all.join(u'\n'));
    EXPECT_EQ(refusal("design_lint", {{"artboard", "zz"}}), QStringLiteral("No artboard zz \u2014 artboards: a, b."));
}

TEST_F(DesignStudioTools, TokensComeAsJsonCssOrTailwind)
{
    // Loads the expected text from the test fixtures. The check cannot be an ASSERT, because that
    // would return from a lambda that has to give a value.
    const auto fixture = [](const char* name) {
        QFile file(test::fixture(QStringLiteral("design-tokens/") + QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(file.readAll());
    };
    // A format that is missing, blank or not a text means json, and blanks around a real one are
    // dropped.
    for (const Json& arguments : {Json::object(), Json {{"format", 3}}, Json {{"format", " \t"}}, Json {{"format", " json "}}})
        EXPECT_EQ(text(run("design_tokens", arguments)), fixture("default.json")) << arguments.dump();
    EXPECT_EQ(text(run("design_tokens", {{"format", "css"}})), fixture("default.css"));
    EXPECT_EQ(text(run("design_tokens", {{"format", "tailwind"}})), fixture("default-tailwind.json"));
    // The format is compared with its case, so CSS is refused and quoted as it was given.
    EXPECT_EQ(refusal("design_tokens", {{"format", "CSS"}}), QStringLiteral("format must be json, css or tailwind, not CSS"));

    put(QStringLiteral("theme.json"), R"({"font":{"display":["Fraunces"]},"surface":"#000"})");
    const Json tokens = Json::parse(text(run("design_tokens", Json::object())).toStdString());
    EXPECT_EQ(tokens["fonts"]["display"], Json::parse(R"(["Fraunces"])"));
    // Setting one font replaces the whole set, so no mono entry is filled in beside it.
    EXPECT_FALSE(tokens["fonts"].contains("mono"));
    EXPECT_EQ(tokens["surface"], "#000");
    // The tailwind form carries the same font, so both formats follow the design's own theme and
    // not the defaults.
    EXPECT_EQ(Json::parse(text(run("design_tokens", {{"format", "tailwind"}})).toStdString())["theme"]["extend"]["fontFamily"]["display"],
              Json::parse(R"(["Fraunces"])"));
}

} // namespace
