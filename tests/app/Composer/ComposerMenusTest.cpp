/*
 * Checks the composer's bar, its attach menu and file picking, the question asked before an engine
 * switch, and the names and pruning of the drop inbox. The composer tests find buttons by their
 * visible or accessible name, click them, and read the effect from the session or from objects
 * handed in through the inputs. The file picker is replaced by a callback, and alerts are answered
 * by clicking their buttons from the test. The inbox test needs no composer and works on real
 * files in the inbox folder.
 */
#include "tests/support/VisibleAlert.h"
#include "tests/app/Composer/ComposerFixture.h"
#include "app/Terminal/DropInbox.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Composer/HarnessChip.h"
#include "tests/support/WidgetPicture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScrollArea>

#include <utime.h>

using namespace mirovanti;
using namespace mirovanti::test;

using ComposerMenus = ComposerFixture;

namespace {

// Searches the whole widget tree below the parent and returns the first button whose accessible
// name or text equals the name exactly. It returns null when none matches, so callers assert
// before using the result, or expect null to show that a button is absent.
QAbstractButton* menuButton(QWidget* parent, const QString& name)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>())
        if (button->accessibleName() == name || button->text() == name)
            return button;
    return nullptr;
}

} // namespace

TEST_F(ComposerMenus, CommandUPicksFilesWithoutOpeningTheMenuAndKeepsTheirOrder)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    QStringList files;
    // The names are deliberately out of alphabetical order, so sorting them anywhere on the way
    // would fail the check below.
    for (const char* name : {"c.txt", "a.txt", "b.txt"}) {
        files << projectPath() + "/" + name;
        QFile(files.last()).open(QIODevice::WriteOnly);
    }
    QString askedIn;
    box.chooseFiles = [&](const QString& folder) {
        askedIn = folder;
        return files;
    };
    box.setFocused();
    press(box, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(askedIn, projectPath());
    EXPECT_FALSE(box.isShowingAttach());
    // An assertion, because the loop below indexes the attachments and must not run past a shorter
    // list.
    ASSERT_EQ(session.attachments().size(), 3u);
    // Compares just the start of each name with the base name, "c" for "c.txt", so an attached
    // file may carry something more after it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(QFileInfo(session.attachments()[i].url.toLocalFile()).fileName().startsWith(
            QFileInfo(files[i]).completeBaseName()));
    box.chooseFiles = [](const QString&) { return QStringList {}; }; // cancelled
    box.pickFile();
    EXPECT_EQ(session.attachments().size(), 3u);
}

TEST_F(ComposerMenus, TheAttachMenuReferencesTheProjectRoot)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    auto* attach = menuButton(box.bar(), "Attach");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->toolTip(), "Attach a file, or drop one on the box");
    session.setDraft("look at");
    attach->click();
    ASSERT_TRUE(box.isShowingAttach());
    saveWidgetPictures(*box.attachPopover(), "composer-attach-menu");
    auto* root = menuButton(box.attachPopover(), "Reference project root");
    ASSERT_NE(root, nullptr);
    root->click();
    EXPECT_FALSE(box.isShowingAttach());
    // The reference is set off by a space on both sides: "look at" had none at its end, so one is
    // added before the @ and one after the path.
    EXPECT_EQ(session.draft(), "look at @" + projectPath() + " ");
    EXPECT_TRUE(box.editor()->hasFocus());
}

TEST_F(ComposerMenus, TheBarHoldsTheControlsOfEachKindOfConversation)
{
    HarnessSession& plain = make();
    BrainPresentation brain;
    int toggled = 0;
    HarnessComposer::Inputs inputs;
    inputs.brainPresentation = &brain;
    inputs.onToggleTrajectory = [&] { ++toggled; };
    HarnessComposer& box = composer(plain, inputs);
    auto* trajectory = menuButton(box.bar(), "Trajectory");
    ASSERT_NE(trajectory, nullptr);
    EXPECT_EQ(trajectory->toolTip(), "What this session did, in order");
    trajectory->click();
    EXPECT_EQ(toggled, 1);
    auto* roles = menuButton(box.bar(), "Brain");
    ASSERT_NE(roles, nullptr);
    EXPECT_EQ(roles->toolTip(), "Which model thinks with which part");
    roles->click();
    // The click reaches the presentation object passed in through the inputs, which now carries
    // this session's project and a source.
    EXPECT_EQ(brain.projectID(), plain.projectID);
    EXPECT_FALSE(brain.source.isEmpty());

    // Without a trajectory host there is no trajectory button.
    HarnessSession& other = make();
    HarnessComposer& bare = composer(other);
    EXPECT_EQ(menuButton(bare.bar(), "Trajectory"), nullptr);

    // A Codex conversation that does not choose its main model shows its engine, fixed.
    HarnessSession& codex = make();
    codex.kind = ThreadKind::research;
    // Kind and role are set before the box is built, so the bar is made for a conversation with a
    // fixed engine.
    codex.roleOverride = ThreadRole {HarnessProvider::codex, "", ""};
    HarnessComposer& codexBox = composer(codex);
    HarnessChip* fixed = nullptr;
    for (HarnessChip* chip : codexBox.bar()->findChildren<HarnessChip*>())
        if (chip->label() == "Codex")
            fixed = chip;
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->toolTip(), "Runs on the Codex CLI. Its model is set in Settings.");
    EXPECT_EQ(fixed->logo(), HarnessProvider::codex);

    // A design agent's chips scroll in a strip that lets the bar show through.
    HarnessSession& design = make();
    design.isDesignAgent = true;
    design.browserStateURL = dir.path() + "/design.json";
    HarnessComposer& designBox = composer(design);
    auto* strip = designBox.bar()->findChild<QScrollArea*>();
    ASSERT_NE(strip, nullptr);
    // Searching from the strip's own widget shows that the button is inside the scrolling part and
    // not just somewhere in the bar.
    ASSERT_NE(menuButton(strip->widget(), "Brain"), nullptr);
    // QScrollArea::setWidget() turns on background filling for the widget it is given, so it has
    // to be turned off afterwards. The viewport is checked as well, since either one painting
    // would cover the bar.
    EXPECT_FALSE(strip->widget()->autoFillBackground());
    EXPECT_FALSE(strip->viewport()->autoFillBackground());
}

TEST_F(ComposerMenus, ADesignAgentAsksBeforeAnEngineSwitchCutsItsConversationShort)
{
    HarnessSession& session = make();
    session.isDesignAgent = true;
    session.browserStateURL = dir.path() + "/design.json";
    HarnessComposer& box = composer(session);
    // Nothing to lose: no question.
    box.chooseModel({HarnessProvider::codex, "", ""});
    EXPECT_EQ(test::visibleAlert(), nullptr);
    EXPECT_EQ(session.provider(), HarnessProvider::codex);

    // One transcript item is enough to make the switch destructive, so from here on the same call
    // has to ask first.
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "draw it")});
    box.chooseModel({HarnessProvider::gemini, "", ""});
    // The choice returned with the alert open: no nested event loop.
    QMessageBox* alert = test::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Switch to Gemini?");
    EXPECT_EQ(alert->informativeText(), "This starts a new session on this account. Your current conversation will be "
                                        "cleared from this session and will not appear as a separate entry in Sessions.");
    EXPECT_EQ(test::alertButtons(*alert), QStringList({"Switch", "Cancel"}));
    EXPECT_TRUE(test::clickAlertButton(*alert, "Cancel"));
    // Cancel leaves the engine from the first, unasked switch in place.
    EXPECT_EQ(session.provider(), HarnessProvider::codex);

    session.setBusy(true);
    box.chooseModel({HarnessProvider::gemini, "", ""});
    // Waits for the sentence that only the busy question ends with, so the alert cancelled above
    // cannot be taken for the new one if it is still closing.
    ASSERT_TRUE(test::waitUntil([] { return test::visibleAlert() && test::visibleAlert()->informativeText().endsWith(
                                                                         " Running and queued turns will be canceled."); }));
    EXPECT_EQ(session.provider(), HarnessProvider::codex) << "asked, not yet answered";
    EXPECT_TRUE(test::clickAlertButton(*test::visibleAlert(), "Switch"));
    EXPECT_EQ(session.provider(), HarnessProvider::gemini);
    session.setBusy(false);
}

TEST(DropInboxNames, AreTimeStampedAndCountedWhenTaken)
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    const QString folder = DropInbox::directory();
    struct Case {
        QString requested, expected;
    };
    // The stamp goes before the last suffix, so "archive.tar.gz" keeps "archive.tar" in front of
    // it. A name without a suffix gets it at the end, and an empty name becomes "drop".
    for (const Case& c : {Case {"drop.png", "drop-" + stamp + ".png"}, Case {"Makefile", "Makefile-" + stamp},
                          Case {"archive.tar.gz", "archive.tar-" + stamp + ".gz"}, Case {"", "drop-" + stamp}}) {
        const QString name = QFileInfo(DropInbox::uniqueURL(c.requested)).fileName();
        // The clock may have moved on between the two readings.
        if (!name.contains(stamp))
            continue;
        EXPECT_EQ(name, c.expected);
    }
    const QString first = DropInbox::uniqueURL("taken.png");
    // The file has to exist, since a name counts as taken once something on disk has it.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = DropInbox::uniqueURL("taken.png");
    // The number appears only if both names got the same second. Then "taken-<stamp>.png" is
    // followed by "taken-<stamp>-2.png"; otherwise the stamps already differ and there is nothing
    // to check.
    if (QFileInfo(second).fileName().contains(QFileInfo(first).completeBaseName())) {
        EXPECT_TRUE(second.endsWith("-2.png")) << second.toStdString();
    }
    EXPECT_TRUE(DropInbox::needsStaging("/var/folders/x/T/TemporaryItems/shot.png"));
    EXPECT_TRUE(DropInbox::needsStaging("/Volumes/usb/.TemporaryItems/a.png"));
    EXPECT_FALSE(DropInbox::needsStaging("/srv/work/Desktop/a.png"));
    EXPECT_FALSE(DropInbox::needsStaging(first)); // already in the inbox

    // Pruning removes what is older than the cutoff, folders with their contents.
    QFile old(folder + "/old.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Seven days plus one minute, 604860 seconds, puts the file just past the cutoff used below.
    old.setFileTime(QDateTime::currentDateTime().addSecs(-7 * 86400 - 60), QFileDevice::FileModificationTime);
    old.close();
    QDir().mkpath(folder + "/oldfolder/inner");
    QFile(folder + "/oldfolder/inner/x").open(QIODevice::WriteOnly);
    const time_t longAgo = QDateTime::currentDateTime().addDays(-30).toSecsSinceEpoch();
    const struct utimbuf times {longAgo, longAgo};
    // Set after the contents are made, because creating an entry in a folder renews its
    // modification time. The file inside stays new, so the folder's own age has to decide.
    ASSERT_EQ(::utime(QFile::encodeName(folder + "/oldfolder").constData(), &times), 0);
    DropInbox::prune(7);
    EXPECT_FALSE(QFileInfo::exists(folder + "/old.txt"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/oldfolder"));
    // The file made moments ago is within the seven days and has to survive the same pruning.
    EXPECT_TRUE(QFileInfo::exists(first));
}
