// A Work project's Design tab as a new user meets it: the built program under
// a virtual display with a home of its own. The project holds one design with
// one artboard of a known colour; the tab lists it as a card, opening the card
// shows the artboard live in the studio, and the next start reopens it; its
// share button makes a public link on a stand-in of the share service; a
// rename follows into the sidebar and leaves nothing under the old name, and
// merely opening a design leaves its card's date alone.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/DesignShareStandIn.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Drives the built program from outside: a test seeds files on disk, starts the program, clicks
// named places or sends keys, and polls the notes the program reports until they hold the expected
// text. Seeding has to come before openTheDesign(), which starts the program and leaves it with
// the design's artboard in the studio. The helpers use fatal assertions, which return just from
// the function they stand in, so the tests call them inside ASSERT_NO_FATAL_FAILURE to stop there
// too. showsTheArtboard() returns a result instead, so a test can choose whether a wrong colour
// ends it.
class DesignTabEndToEnd : public test::EndToEndFixture {
protected:
    // The project "Atlas" with one design, "landing" unless named, of one artboard all in one colour.
    void seedDesign(const QString& name = QStringLiteral("landing"))
    {
        seedProject(QStringLiteral("Atlas"));
        skipEngineSetup();
        const QString design = designFolder(name);
        ASSERT_TRUE(QDir().mkpath(design + QStringLiteral("/artboards")));
        // A failed open returns from this lambda alone, and seedDesign() carries on with the next
        // file; the recorded fatal failure then stops the test at its ASSERT_NO_FATAL_FAILURE. The
        // file is flushed and closed as the QFile goes out of scope.
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Both placeholders are filled in one pass: a fresh upper-case UUID without braces, then
        // the name, which matches the folder's. The name goes into the JSON unescaped, so it must
        // hold no quotes or backslashes.
        write(design + QStringLiteral("/design.json"),
              QStringLiteral(R"({"created":"2025-02-01T00:00:00Z","device":"desktop","id":"%1","name":"%2","updated":"2025-02-01T00:00:00Z"})")
                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name)
                  .toUtf8());
        // The one div is as tall as the viewport, so the middle of the preview falls on its
        // colour. showsTheArtboard() compares against the same 200, 40, 120, and the two must
        // change together.
        write(design + QStringLiteral("/artboards/home.tsx"),
              "export default function Home() {\n"
              "  return <div style={{ height: \"100vh\", background: \"rgb(200, 40, 120)\" }} />;\n"
              "}\n");
    }

    QString designFolder(const QString& name) const
    {
        // Builds the path without looking at the disk, so it serves equally for a folder yet to be
        // made, one deleted, or the old name after a rename.
        return home.filePath(QStringLiteral("Developer/Atlas/.mirovanti/design/") + name);
    }

    // One finished job of the design's team, and every file of the design three days old.
    void ageWithAJob(const QString& name)
    {
        const QString assets = designFolder(name) + QStringLiteral("/assets");
        ASSERT_TRUE(QDir().mkpath(assets));
        QFile jobs(assets + QStringLiteral("/jobs.json"));
        ASSERT_TRUE(jobs.open(QIODevice::WriteOnly));
        jobs.write(R"([{"brief":"Images","count":1,"created":"2025-02-01T10:00:00Z","finished":"2025-02-01T10:01:05Z",)"
                   R"("id":"7C0A8C1E-3B4D-4E5F-8A9B-0C1D2E3F4A5B","model":"codex","name":"images","outputs":[],)"
                   R"("role":"assets","size":"1536x1024","started":"2025-02-01T10:00:00Z","status":"done"}])");
        // Closed before the times are set below: the bytes may still be buffered, and writing them
        // out later would give the file a new modification time.
        jobs.close();
        // Walks the subfolders as well, so after seedDesign() it reaches design.json,
        // artboards/home.tsx and the assets/jobs.json just written. One file left with a fresh
        // time could make the whole design look recently changed.
        QDirIterator files(designFolder(name), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Setting a file's time needs it open. ReadWrite keeps the contents, where WriteOnly
            // would empty the file; nothing is written here, so closing it leaves the new time in
            // place.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
        }
    }

    // Started, the Design tab clicked and the design's card opened into its studio.
    void openTheDesign(const QString& name = QStringLiteral("landing"))
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        // The click on the tab waits until the program names Atlas as its project; before that the
        // tab's place may not be there to click.
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("Atlas"); }, 60000))
            << contextLog().toStdString();
        focusWindow();
        // The tab shows the project's designs as cards, never a placeholder.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Design"),
                                    [&] { return note(QStringLiteral("designProjects")) == name; }))
            << note(QStringLiteral("designProjects")).toStdString() << "\n" << contextLog().toStdString()
            << programErrors().toStdString();
        ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-tab-projects")));
        // The studio pane is named by the artboard's path within the design, so this waits for
        // that artboard to be open and not merely for the studio to appear.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designCard.") + name, [&] {
            return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx");
        })) << note(QStringLiteral("designStudioPane")).toStdString() << "\n" << contextLog().toStdString();
    }

    QImage windowPicture(const QString& name)
    {
        // The picture goes through a file: it is saved under the pictures folder and read back. If
        // it can't be read the image is null, which showsTheArtboard() treats as not drawn yet.
        saveWindowPicture(name);
        return QImage(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
    }

    // The artboard's colour at the middle of the live preview, once it is drawn.
    ::testing::AssertionResult showsTheArtboard(const QString& picture)
    {
        // Both are kept outside the polling lambda so that the failure message can report the
        // colour from the last round.
        QImage shown;
        QPoint middle;
        const bool coloured = test::waitUntil(
            [&] {
                // The place is noted as "x,y"; without a comma there is no position yet and the
                // round counts as not ready. The text "640,400", for example, gives the point 640,
                // 400, used directly as a pixel of the window's picture.
                const QString place = note(QStringLiteral("place.designArtboard"));
                if (!place.contains(u','))
                    return false;
                middle = QPoint(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
                shown = windowPicture(picture);
                // The bounds are checked before the pixel is read, since a point outside the image
                // has no valid colour. The match is exact, so a blank or half-loaded page keeps
                // the wait going, for up to 90 seconds.
                return !shown.isNull() && shown.rect().contains(middle) && shown.pixelColor(middle) == QColor(200, 40, 120);
            },
            90000);
        if (coloured)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the middle of the preview is "
            << (shown.isNull() ? std::string("not pictured") : shown.pixelColor(middle).name().toStdString()) << "; "
            << contextLog().toStdString() << programErrors().toStdString();
    }
};

} // namespace

TEST_F(DesignTabEndToEnd, TheDesignTabListsTheDesignOpensItLiveAndReopensItAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    ASSERT_NO_FATAL_FAILURE(openTheDesign());
    EXPECT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-tab-studio")));

    // Quit and start again: the tab and the design come back by themselves.
    program->sendSignal(SIGTERM);
    // The first process must have ended before the second starts, as both use the same home folder
    // and the reopening relies on what the first one left there.
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    // Without this, the pane recorded by the first run could satisfy the wait below before the
    // second run had reopened anything.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // No click comes before this wait, so the studio can only be reached by the program restoring
    // it. The same artboard path as before the quit is expected.
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx"); }, 90000))
        << note(QStringLiteral("designStudioPane")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    EXPECT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-tab-reopened")));
}

TEST_F(DesignTabEndToEnd, AnOpenDesignWhoseFolderIsDeletedSaysSoAndClosesBackToItsCard)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    ASSERT_NO_FATAL_FAILURE(openTheDesign());
    // Asserted rather than expected, so the folder isn't deleted until the design is really on
    // screen; otherwise the test would cover a design that was still loading.
    ASSERT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-before-gone")));
    // The program may be saving the design's conversation as the folder goes: a file it adds
    // meanwhile keeps the folder, which is then deleted again, as a second `rm -r` would.
    ASSERT_TRUE(test::waitUntil([&] { return QDir(designFolder(QStringLiteral("landing"))).removeRecursively(); }));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("designStudioPane")) == QLatin1String("gone"); }, 30000))
        << note(QStringLiteral("designStudioPane")).toStdString() << "\n" << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-folder-gone")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designStudioClose"),
                                [&] { return note(QStringLiteral("designSection")) == QLatin1String("projects"); }))
        << contextLog().toStdString();
    // The list must read exactly "landing" although the folder has been removed: closing the
    // studio leads back to the design's card, not to an empty list.
    EXPECT_TRUE(shows(QStringLiteral("designProjects"), [](const QString& names) { return names == u"landing"; }));
}

TEST_F(DesignTabEndToEnd, TheShareButtonMakesAPublicLinkAndUploadsTheDesign)
{
    test::DesignShareStandIn service;
    // A process gets its environment when it starts, so the origin has to be set before
    // openTheDesign() launches the program. The same order holds for the secret service on the
    // next line.
    extraEnvironment.insert(QStringLiteral("MIROVANTI_DESIGN_SHARE_ORIGIN"), service.origin());
    ASSERT_FALSE(startSecretService().isEmpty()) << "the share's token is kept in the keychain";
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    ASSERT_NO_FATAL_FAILURE(openTheDesign());

    // The first click just opens the share state and must find the design "not shared"; the link
    // is made by the separate create button below.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designShare"),
                                [&] { return note(QStringLiteral("designShare")) == QLatin1String("not shared"); }))
        << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-design-share-unshared")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designShareCreate"), [&] {
        return note(QStringLiteral("designShare")) == QLatin1String("https://share.example/abc");
    })) << note(QStringLiteral("designShare")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    // The link can be shown before the upload has arrived, so the PUT is waited for on its own.
    // More than one is accepted, since the program may upload again.
    ASSERT_TRUE(test::waitUntil([&] { return service.count(QStringLiteral("PUT"), QStringLiteral("/api/shares/abc")) > 0; },
                                60000));
    // Takes the first matching upload of those recorded. The check that it isn't the end iterator
    // has to stay fatal, because the lines after it dereference the result.
    const auto bundle = std::find_if(service.seen.begin(), service.seen.end(), [](const auto& request) {
        return request.method == u"PUT" && request.target == u"/api/shares/abc";
    });
    ASSERT_NE(bundle, service.seen.end());
    EXPECT_EQ(bundle->authorization, QStringLiteral("Bearer tok-1"));
    EXPECT_TRUE(bundle->body.contains(R"("artboard":"artboards/home.tsx")")) << bundle->body.left(300).constData();
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-design-share-live")));
}

TEST_F(DesignTabEndToEnd, TheStudiosAssetsAndTeamPagesShowTheDesignsImagesAndJobs)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    const QString assets = home.filePath(QStringLiteral("Developer/Atlas/.mirovanti/design/landing/assets"));
    ASSERT_TRUE(QDir().mkpath(assets));
    // The 64 by 40 size is repeated as width and height in assets.json below, so the records agree
    // with the pictures on disk.
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(assets + QStringLiteral("/hero.png")));
    ASSERT_TRUE(image.save(assets + QStringLiteral("/badge.png")));
    // This id ties the records together: both images name it as their job, and the finished entry
    // in jobs.json carries it.
    const QString job = QStringLiteral("7C0A8C1E-3B4D-4E5F-8A9B-0C1D2E3F4A5B");
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    write(assets + QStringLiteral("/assets.json"),
          QStringLiteral(R"([{"created":"2025-02-01T10:00:00Z","height":40,"job":"%1","model":"codex","path":"assets/hero.png","prompt":"A hero","width":64},)"
                         R"({"created":"2025-02-01T10:05:00Z","height":40,"job":"%1","model":"codex","path":"assets/badge.png","prompt":"A badge","width":64}])")
              .arg(job));
    // The extra text is spliced in directly after the status, so it must be empty or begin with a
    // comma. Empty gives "status":"interrupted"} and the failed job gives
    // "status":"failed","error":"The tool stopped"}.
    const auto record = [&](const QString& id, const QString& status, const QString& extra) {
        return QStringLiteral(R"({"brief":"Images","count":1,"created":"2025-02-01T10:00:00Z","id":"%1","model":"codex","name":"images",)"
                              R"("outputs":[],"role":"assets","size":"1536x1024","status":"%2"%3})")
            .arg(id, status, extra);
    };
    // One job each of done, failed and interrupted. The team page must count 3, so jobs that
    // didn't finish are listed too.
    write(assets + QStringLiteral("/jobs.json"),
          QStringLiteral("[") + record(job, QStringLiteral("done"), QStringLiteral(R"(,"finished":"2025-02-01T10:01:05Z","started":"2025-02-01T10:00:00Z")")) + QStringLiteral(",")
              + record(QStringLiteral("8D1B9D2F-4C5E-4F60-9BAC-1D2E3F4A5B6C"), QStringLiteral("failed"), QStringLiteral(R"(,"error":"The tool stopped")"))
              + QStringLiteral(",")
              + record(QStringLiteral("9E2CAE30-5D6F-4071-ACBD-2E3F4A5B6C7D"), QStringLiteral("interrupted"), QString())
              + QStringLiteral("]"));
    ASSERT_NO_FATAL_FAILURE(openTheDesign());

    // The note carries the page and its count together, so the wait ends when the two records of
    // assets.json have been read, not as soon as the page is switched.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designMode.assets"), [&] {
        return note(QStringLiteral("designStudioMode")) == QStringLiteral("assets · 2 assets");
    })) << note(QStringLiteral("designStudioMode")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-assets")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designMode.team"), [&] {
        return note(QStringLiteral("designStudioMode")) == QStringLiteral("team · 3 jobs");
    })) << note(QStringLiteral("designStudioMode")).toStdString() << "\n" << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-team")));
}

TEST_F(DesignTabEndToEnd, TheStudioMenuExportsTheDesignIntoTheWorkFolderAndAsAZip)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    ASSERT_NO_FATAL_FAILURE(openTheDesign());

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designStudioMenu"),
                                [&] { return note(QStringLiteral("designStudioMenu")) == QLatin1String("open"); }))
        << contextLog().toStdString();
    // The first Down moves to the menu's first entry and Return chooses it. The keys depend on the
    // order of the entries, so a new one placed above would send this test elsewhere.
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return")); // "Export to Project…"
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The plan is ready once it counts at least one file; "planned 0" keeps the wait
            // going, so an empty plan ends as a timeout instead of an export of nothing.
            const QString state = note(QStringLiteral("designExport"));
            return state.startsWith(QLatin1String("planned ")) && state != QLatin1String("planned 0");
        },
        60000))
        << note(QStringLiteral("designExport")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    // The sheet has been laid out once its button is placed.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("place.designExportButton")).contains(u','); }, 60000));
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-design-export-planned")));
    // Keeps what follows the first space, so "planned 7" gives "7" and the export must end at
    // "wrote 7". It is read before the click, because the same note is then overwritten by the
    // result.
    const QString planned = note(QStringLiteral("designExport")).section(u' ', 1);
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designExportButton"), [&] {
        return note(QStringLiteral("designExport")) == QStringLiteral("wrote ") + planned;
    })) << note(QStringLiteral("designExport")).toStdString() << "\n" << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-design-export-done")));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Developer/Atlas/design"))).isDir())
        << "the export writes into the Work folder";
    // The sheet has to be dismissed first, since the studio's menu is used again next.
    keys(QStringLiteral("Return")); // "Done"

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designStudioMenu"),
                                [&] { return note(QStringLiteral("designStudioMenu")) == QLatin1String("open"); }))
        << contextLog().toStdString();
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return")); // "Export as Zip…"
    // Searched again until found: a search that meets the menu's closing window fails at once.
    QString dialog;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The search prints one window id to a line and the first is taken. No match leaves
            // the text empty, which makes the round fail and the search run again.
            dialog = tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("The design project")})
                         .section(u'\n', 0, 0);
            return !dialog.isEmpty();
        },
        60000))
        << "the save dialog never showed";
    // Keys go where the focus is, and a dialog on screen may not have it yet.
    tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    const QString zip = home.filePath(QStringLiteral("landing-export.zip"));
    // Selects the name the dialog suggests, so that the full path typed next replaces it instead
    // of being added to it.
    keys(QStringLiteral("ctrl+a"));
    type(zip);
    keys(QStringLiteral("Return"));
    // A new QFileInfo is made each round, because one kept across rounds could go on answering
    // with a cached size. A missing file has size 0, so this waits for both the file and its first
    // bytes.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(zip).size() > 0; }, 60000)) << programErrors().toStdString();
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-l"), zip});
    // Also false if unzip could not be started, so a machine without it fails here and not at the
    // exit code.
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(list.exitCode(), 0);
    EXPECT_TRUE(list.readAllStandardOutput().contains("artboards/home.tsx"));
}

TEST_F(DesignTabEndToEnd, OpeningADesignAndQuittingLeavesItsCardsDateAlone)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign());
    // Must follow the seeding and precede the start: files written later would carry today's date,
    // and the running program would already have read the old times.
    ASSERT_NO_FATAL_FAILURE(ageWithAJob(QStringLiteral("landing")));
    ASSERT_NO_FATAL_FAILURE(openTheDesign());
    // The quit is part of what is tested, as a save on the way out could renew the date just as
    // opening could. The card is therefore read in a second run.
    ASSERT_NO_FATAL_FAILURE(quitProgram());

    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx"); }, 90000))
        << contextLog().toStdString() << programErrors().toStdString();
    focusWindow();
    // The restart reopens the studio, so the cards have to be gone back to before their text can
    // be read.
    keys(QStringLiteral("ctrl+bracketleft")); // Back to Projects
    // This prefix is waited for first because the check below is a negative one: an empty note
    // also differs from "Just now" and would pass by itself.
    EXPECT_TRUE(shows(QStringLiteral("designCardInfo.landing"),
                      [](const QString& info) { return info.startsWith(QStringLiteral("1 artboard · ")); }));
    EXPECT_NE(note(QStringLiteral("designCardInfo.landing")), QStringLiteral("1 artboard · Just now"));
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-card-after-opening")));
}

TEST_F(DesignTabEndToEnd, ARenameNamesTheChatInTheSidebarAtOnceAndLeavesNothingUnderTheOldName)
{
    ASSERT_NO_FATAL_FAILURE(seedDesign(QStringLiteral("landing-one")));
    ASSERT_NO_FATAL_FAILURE(ageWithAJob(QStringLiteral("landing-one")));
    ASSERT_NO_FATAL_FAILURE(openTheDesign(QStringLiteral("landing-one")));

    // A turn in the design's chat puts it in the sidebar's Active list, under its design's folder.
    // Typed once the page is drawn, since a page that loads may take the keys.
    ASSERT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-chat-open")));
    focusWindow();
    // The chip's place serves as an anchor for the message box, 36 pixels higher: a chip at
    // "500,700" makes the click land at 500, 664. A change in the composer's layout may need a new
    // offset.
    const QString brain = note(QStringLiteral("place.composer.brain"));
    ASSERT_TRUE(brain.contains(u',')) << contextLog().toStdString();
    // The message box lies over the row of its chips.
    click(QStringLiteral("%1,%2").arg(brain.section(u',', 0, 0)).arg(brain.section(u',', 1, 1).toInt() - 36));
    type(QStringLiteral("Draw a hero"));
    keys(QStringLiteral("Return"));
    // The result is kept and asserted further down, so that the picture is taken and the engine's
    // log opened even when the chat never gets listed. The log's text is read just for the failure
    // message.
    const bool listed = test::waitUntil(
        [&] { return note(QStringLiteral("sidebarSessions")).contains(QStringLiteral("landing-one · ")); }, 60000);
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-chat-turn")));
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    engineLog.open(QIODevice::ReadOnly);
    ASSERT_TRUE(listed) << note(QStringLiteral("sidebarSessions")).toStdString() << "\n"
                        << engineLog.readAll().toStdString() << programErrors().toStdString();

    // Renamed through its card's "…" menu, its first entry "Rename…".
    keys(QStringLiteral("ctrl+bracketleft")); // Back to Projects
    const auto renaming = [&] { return note(QStringLiteral("sheet")) == QLatin1String("Rename Project"); };
    // Up to four tries, each waiting as long as 10 seconds for the sheet. The condition is checked
    // again before a new try, so a sheet that came late ends the loop instead of being clicked
    // over.
    for (int attempt = 0; attempt < 4 && !renaming(); ++attempt) {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designCardActions.landing-one"),
                                    [&] { return note(QStringLiteral("designCardMenu")) == QLatin1String("open"); }));
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        // Keys that came before the menu held the keyboard leave it open, or closed with no sheet.
        test::waitUntil(renaming, 10000);
        // A menu left open is closed so the next try starts from a closed one. The sheet is ruled
        // out first, since Escape sent to it might dismiss the rename.
        if (!renaming() && note(QStringLiteral("designCardMenu")) == QLatin1String("open"))
            keys(QStringLiteral("Escape"));
    }
    ASSERT_TRUE(renaming()) << "the rename sheet never showed";
    // A card in the window, its field taking the keys.
    keys(QStringLiteral("ctrl+a"));
    type(QStringLiteral("landing-two"));
    keys(QStringLiteral("Return"));
    // The whole list is compared, so a card left under the old name beside the new one would fail
    // as well.
    EXPECT_TRUE(shows(QStringLiteral("designProjects"), [](const QString& names) { return names == u"landing-two"; }));
    // Both halves are needed in the same reading: the chat must appear under the new name, and no
    // entry may still mention the old one.
    EXPECT_TRUE(shows(QStringLiteral("sidebarSessions"), [](const QString& titles) {
        return titles.contains(QStringLiteral("landing-two · ")) && !titles.contains(QLatin1String("landing-one"));
    }));
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-renamed")));

    // The folders are examined after the program has ended, since a save made while quitting could
    // bring the old one back.
    ASSERT_NO_FATAL_FAILURE(quitProgram());
    const QString old = designFolder(QStringLiteral("landing-one"));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/assets/jobs.json"))) << "the team's jobs, written again at the quit";
    // Gathers whatever is still under the old name, hidden entries and subfolders included, for
    // the failure message. Cutting off the folder and its slash leaves paths such as
    // "assets/jobs.json"; if the folder is gone the list stays empty.
    QStringList left;
    for (QDirIterator files(old, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         files.hasNext();)
        left << files.next().mid(old.size() + 1);
    // Stricter than the check on jobs.json: even an empty folder under the old name fails.
    EXPECT_FALSE(QFileInfo::exists(old)) << left.join(u' ').toStdString();
    // The job record must have moved with the design, so a rename that simply dropped the old
    // folder's contents would not pass.
    EXPECT_TRUE(QFileInfo::exists(designFolder(QStringLiteral("landing-two")) + QStringLiteral("/assets/jobs.json")));
}
