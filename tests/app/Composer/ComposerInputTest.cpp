/*
 * Drives what goes into the composer: pasted text, drafts set from outside, pasted and dropped
 * files, recalled prompts and queued turns. Each test makes a session and a composer over it, and
 * the two share state: a draft set on the session shows in the editor and the chips, while calls
 * on the composer change the session's draft and attachments. Longer text becomes an import with a
 * marker in the draft, and since it takes time to prepare, tests wait for prepared() before
 * sending it. Messages that go out are read from the base fixture's list.
 */
#include "tests/app/Composer/ComposerFixture.h"
#include "app/Terminal/DropInbox.h"
#include "app/Harness/Parts/HarnessPastedText.h"
#include "app/Views/Composer/HarnessTextImportChip.h"
#include "app/Views/Transcript/QueuedTurnCard.h"
#include "tests/support/QueuedWork.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Returns only the permission bits, or -1 when the file cannot be read by stat, so a missing file
// never equals an expected mode.
int composerFileMode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Encodes a small red picture in the given format. The result is empty if Qt has no writer for
// that format, which the TIFF case needs.
QByteArray composerPicture(const char* format)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

using ComposerInput = ComposerFixture;

TEST_F(ComposerInput, ArrivingTextBecomesAnImportByItsLinesLengthOrSize)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦"); // 25 UTF-8 bytes, one character
    ASSERT_EQ(family.toUtf8().size(), 25);
    struct Case {
        QString text;
        bool becomesImport;
    };
    // 199 and 200 letters lie on either side of the length limit. Forty families are far fewer
    // than 200 characters and a single line, so only their size in bytes can make them an import.
    const std::vector<Case> cases = {
        {QString(199, 'a'), false}, {QString(200, 'a'), true}, {"one\ntwo", false},
        {"one\ntwo\nthree", true},  {family.repeated(31), false}, // 775 bytes, 31 characters
        {family.repeated(40), true},                              // 1000 bytes on one line
        {"x", false},
    };
    int number = 1;
    for (const Case& c : cases) {
        const auto marker = box.importText(c.text);
        EXPECT_EQ(marker.has_value(), c.becomesImport) << c.text.left(12).toStdString();
        // The number moves on only when an import is made. Three cases qualify, so the markers are
        // #1 to #3 and the next number is 4.
        if (marker) {
            EXPECT_EQ(*marker, HarnessPastedText::marker(number++));
        }
    }
    EXPECT_EQ(session.nextPastedTextNumber, number);
}

TEST_F(ComposerInput, ImportNumbersSkipMarkersAlreadyInTheDraft)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    // The next number is 3, but the draft already has a #3 typed by hand. The import takes 4
    // instead, and the counter moves on to 5.
    session.nextPastedTextNumber = 3;
    session.setDraft("typed by hand [Pasted text #3]");
    EXPECT_EQ(box.importText("a\nb\nc"), "[Pasted text #4]");
    EXPECT_EQ(session.nextPastedTextNumber, 5);
}

TEST_F(ComposerInput, SubmitSendsTheTrimmedDraftOrNothing)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    // A draft of nothing but blanks is empty after trimming, and with no attachment there is
    // nothing to send.
    session.setDraft("  \n\t ");
    box.submit();
    EXPECT_TRUE(sent.isEmpty());

    const QString file = dir.path() + "/notes.txt";
    QFile(file).open(QIODevice::WriteOnly);
    box.add(HarnessAttachment::make(QUrl::fromLocalFile(file)));
    box.submit();
    EXPECT_EQ(sent, QStringList {""}); // attachments alone are sent with an empty message

    // Each "x" is one byte, so this draft is exactly at the limit and still goes out as plain
    // text.
    session.setDraft(QString(HarnessTextImports::messageLimit, 'x'));
    box.submit();
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().size(), HarnessTextImports::messageLimit);
    EXPECT_TRUE(session.draft().isEmpty());

    // One byte over: the draft turns into a marker and nothing goes yet.
    session.setDraft(QString(HarnessTextImports::messageLimit + 1, 'y'));
    box.submit();
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(session.draft(), "[Pasted text #1]");
    EXPECT_FALSE(box.sendButton()->isEnabled()); // still preparing
    // Submitting works again once the import is ready, so the second submit is held back until
    // then.
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    box.submit();
    ASSERT_EQ(sent.size(), 3);
    // The text is too long for a message, so the message names a file that holds it. The file's
    // size shows that no byte was lost.
    EXPECT_TRUE(sent.last().startsWith("Read pasted text from: "));
    const QString pastedFile = sent.last().mid(QString("Read pasted text from: ").size());
    EXPECT_TRUE(pastedFile.contains("/drops/pasted-text-")) << pastedFile.toStdString();
    EXPECT_EQ(QFileInfo(pastedFile).size(), HarnessTextImports::messageLimit + 1);
    // Sending uses up the import, so none is left on the session.
    EXPECT_TRUE(session.textImports().entries().empty());
}

TEST_F(ComposerInput, AMarkerIsExpandedWhenTheMessageGoesAndItsChipRemovesEveryCopy)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString pasted = "line 1\nline 2\nline 3";
    const QString marker = *box.importText(pasted);
    // One import is named twice. That gives a single chip, but the text is put in at both places
    // when the message goes.
    session.setDraft("see " + marker + " and " + marker);
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    EXPECT_TRUE(box.importChips()->isVisible());
    EXPECT_EQ(box.importChips()->findChildren<HarnessTextImportChip*>().size(), 1);
    box.submit();
    EXPECT_EQ(sent, QStringList {"see " + pasted + " and " + pasted});

    const QString again = *box.importText(pasted);
    session.setDraft(again + " middle " + again);
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    auto* chip = box.importChips()->findChild<HarnessTextImportChip*>();
    ASSERT_NE(chip, nullptr);
    QList<QAbstractButton*> buttons = chip->findChildren<QAbstractButton*>();
    auto remove = std::find_if(buttons.begin(), buttons.end(),
                               [](QAbstractButton* b) { return b->accessibleName() == "Remove pasted text"; });
    ASSERT_NE(remove, buttons.end());
    (*remove)->click();
    // Both markers are gone while the spaces around "middle" stay. The chip's button also drops
    // the import itself, unlike deleting the marker by hand.
    EXPECT_EQ(session.draft(), " middle ");
    EXPECT_TRUE(session.textImports().entries().empty());
}

TEST_F(ComposerInput, DeletingAMarkerByHandHidesItsChipButKeepsTheImport)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString marker = *box.importText("a\nb\nc");
    session.setDraft(marker);
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    EXPECT_FALSE(box.importChips()->isHidden());
    // The chip follows the draft and hides when its marker is gone, but the entry stays in the
    // session.
    session.setDraft("gone");
    EXPECT_TRUE(box.importChips()->isHidden());
    EXPECT_EQ(session.textImports().entries().size(), 1u);
}

TEST_F(ComposerInput, InsertPutsSpacesAroundTheText)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    struct Case {
        QString draft, expected;
    };
    // A space goes in front only when the draft has text that does not already end in one. The
    // space behind is there in all three cases.
    for (const Case& c : {Case {"", "@/p "}, Case {"word", "word @/p "}, Case {"word ", "word @/p "}}) {
        session.setDraft(c.draft);
        box.insert("@/p");
        EXPECT_EQ(session.draft(), c.expected);
    }
}

TEST_F(ComposerInput, PastedFilesWinOverImagesAndTiffBecomesAnOwnerOnlyPng)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString file = projectPath() + "/spec.md";
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(file)});
    // The same data offers a file and a picture. Only one attachment may result, and its name
    // shows that the file was taken.
    both.setData("image/png", composerPicture("PNG"));
    EXPECT_TRUE(box.paste(both));
    ASSERT_EQ(session.attachments().size(), 1u);
    // The test's folders are temporary ones, so the file is kept as a copy in the inbox.
    EXPECT_TRUE(QFileInfo(session.attachments()[0].url.toLocalFile()).fileName().startsWith("spec-"));

    QMimeData tiff;
    tiff.setData("image/tiff", composerPicture("TIFF"));
    EXPECT_TRUE(box.paste(tiff));
    ASSERT_EQ(session.attachments().size(), 2u);
    const QString staged = session.attachments()[1].url.toLocalFile();
    EXPECT_TRUE(QRegularExpression("/drops/drop-\\d{8}-\\d{6}(-\\d+)?\\.png$").match(staged).hasMatch()) << staged.toStdString();
    EXPECT_TRUE(session.attachments()[1].isImage);
    // Both the staged file and the inbox folder are closed to group and others.
    EXPECT_EQ(composerFileMode(staged), 0600);
    EXPECT_EQ(composerFileMode(DropInbox::directory()), 0700);
    EXPECT_FALSE(QImage(staged).isNull());

    QMimeData text;
    text.setText("plain");
    // False tells the caller that the paste was not handled. Dropped text is different: accept()
    // takes it itself.
    EXPECT_FALSE(box.paste(text)); // left to the editor
}

TEST_F(ComposerInput, AnImagePasteThatCannotBeWrittenSaysSoAndIsNotHandled)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    QMimeData broken;
    // The data claims to be TIFF but cannot be decoded, so there is no picture to write.
    broken.setData("image/tiff", "not a tiff at all");
    EXPECT_FALSE(box.paste(broken));
    EXPECT_TRUE(session.attachments().empty());
    EXPECT_EQ(box.notice(), "Could not attach the pasted image.");
    // Any new draft takes the notice away; it does not need a successful paste.
    session.setDraft("next");
    EXPECT_TRUE(box.notice().isEmpty());
}

TEST_F(ComposerInput, DroppedTextIsAppendedAndDroppedFilesAttached)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    session.setDraft("start");
    QMimeData text;
    text.setText("dropped");
    EXPECT_TRUE(box.accept(text));
    // Dropped text gets the same spacing as insert(): one space before it and one after.
    EXPECT_EQ(session.draft(), "start dropped ");
    QMimeData nothing;
    EXPECT_FALSE(box.accept(nothing));
    QMimeData png;
    png.setData("image/png", composerPicture("PNG"));
    EXPECT_TRUE(box.accept(png));
    EXPECT_EQ(session.attachments().size(), 1u);
}

TEST_F(ComposerInput, ImagePathsFromTheDropInboxBecomeAttachmentsAndOthersStayText)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString shot = DropInbox::uniqueURL("shot.png");
    // The file has to exist. The path of missing.png below is in the same folder but has no file,
    // and so it stays in the text.
    QFile(shot).open(QIODevice::WriteOnly);
    const QString elsewhere = dir.path() + "/outside.png";
    QFile(elsewhere).open(QIODevice::WriteOnly);
    // The first path becomes an attachment and leaves the draft together with the blanks around
    // it. The tab at the end is trimmed too, which leaves "look " and the missing path.
    session.setDraft("  " + shot + " look " + DropInbox::directory() + "/missing.png\t");
    EXPECT_EQ(session.draft(), "look " + DropInbox::directory() + "/missing.png");
    ASSERT_EQ(session.attachments().size(), 1u);
    EXPECT_EQ(session.attachments()[0].url.toLocalFile(), shot);

    // This file exists but lies outside the inbox, so its path remains text and the attachment
    // count does not move.
    session.setDraft(elsewhere + " stays");
    EXPECT_EQ(session.draft(), elsewhere + " stays");
    EXPECT_EQ(session.attachments().size(), 1u);

    // Long drafts are not scanned.
    const QString longDraft = QString(5000, 'a') + " " + shot;
    // The draft is read back at once, before events run, because a composer replaces a long draft
    // with a marker on a later turn.
    session.setDraft(longDraft);
    EXPECT_EQ(session.draft(), longDraft);
    (void)box;
}

TEST_F(ComposerInput, UpAndDownWalkTheSentPromptsAndGiveTheDraftBack)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "first"),
                      HarnessItem("a1", HarnessItem::Kind::assistant, "reply"),
                      HarnessItem("u2", HarnessItem::Kind::user, "second\n\nAttached:\n- /tmp/x.png (image)")});
    // The assistant's reply is skipped, and the "Attached:" part is cut off, so recalling a prompt
    // gives back only what was typed.
    EXPECT_EQ(box.sentPrompts(), (QStringList {"first", "second"}));

    const QString marker = *box.importText("p\nq\nr");
    // The draft holds a marker on purpose. While an older prompt is shown the marker is out of the
    // draft, and its import must still be there when the draft returns.
    session.setDraft("my draft " + marker);
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    box.setFocused();
    // Up recalls prompts only from the first line, so the caret is placed there first.
    box.editor()->moveCursor(QTextCursor::Start);
    press(box, Qt::Key_Up);
    EXPECT_EQ(session.draft(), "second");
    // The index counts back from the newest prompt: 1 is "second", 2 is "first". It has no value
    // outside a walk.
    EXPECT_EQ(box.historyIndex(), 1);
    press(box, Qt::Key_Up);
    EXPECT_EQ(session.draft(), "first");
    press(box, Qt::Key_Up); // the oldest: consumed, nothing changes
    EXPECT_EQ(session.draft(), "first");
    EXPECT_EQ(box.historyIndex(), 2);
    press(box, Qt::Key_Down);
    EXPECT_EQ(session.draft(), "second");
    // Down from the newest prompt leaves the walk and restores the draft saved at its start.
    press(box, Qt::Key_Down);
    EXPECT_EQ(session.draft(), "my draft " + marker);
    EXPECT_FALSE(box.historyIndex().has_value());
    EXPECT_FALSE(box.importChips()->isHidden()); // the import survived the walk

    // Up on the second line of a two-line draft moves the caret instead.
    session.setDraft("one\ntwo");
    box.editor()->moveCursor(QTextCursor::End);
    press(box, Qt::Key_Up);
    EXPECT_EQ(session.draft(), "one\ntwo");
    EXPECT_FALSE(box.historyIndex().has_value());
}

TEST_F(ComposerInput, EditingARecalledPromptEndsTheWalkAndLongPromptsComeBackAsImports)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "a\nb\nc")});
    box.setFocused();
    EXPECT_TRUE(box.recallHistory(true));
    // The recalled prompt has three lines, so it meets the import rule and comes back as a marker
    // instead of its text.
    EXPECT_EQ(session.draft(), "[Pasted text #1]");
    EXPECT_EQ(session.textImports().entries().size(), 1u);
    // Changing the recalled text makes it a draft of its own. The walk ends, and a step towards
    // newer prompts finds nothing to do.
    session.setDraft("[Pasted text #1] edited");
    EXPECT_FALSE(box.historyIndex().has_value());
    EXPECT_FALSE(box.recallHistory(false));
}

TEST_F(ComposerInput, AQueuedTurnPutBackForEditingEndsTheWalkAndFocusesTheEditor)
{
    // The fake engine has no steps for a user message, so the first turn stays open and the second
    // message has to queue.
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    session.send("one", false, false);
    // Without this wait the second message could go before the session counts as busy, and might
    // not be queued.
    ASSERT_TRUE(waitUntil([&] { return session.isBusy(); }));
    session.send("two", false, false);
    ASSERT_TRUE(waitUntil([&] { return session.queuedUserTurns().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return box.queuedCards()->findChildren<QueuedTurnCard*>().size() == 1; }));
    auto* card = box.queuedCards()->findChild<QueuedTurnCard*>();
    QList<QAbstractButton*> buttons = card->findChildren<QAbstractButton*>();
    auto edit = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->toolTip() == "Edit"; });
    ASSERT_NE(edit, buttons.end());
    (*edit)->click();
    // Editing takes the turn out of the queue and puts its text in the draft, so it cannot be sent
    // from both places.
    EXPECT_EQ(session.draft(), "two");
    EXPECT_TRUE(session.queuedUserTurns().empty());
    EXPECT_TRUE(box.editor()->hasFocus());
}

TEST_F(ComposerInput, ADragOverTheBoxShowsTheDropHintAndADropAttaches)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString file = projectPath() + "/diagram.svg";
    QFile(file).open(QIODevice::WriteOnly);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    // The event keeps a pointer to the data, so the data has to outlive the events sent below.
    // sendEvent returns after delivery, so the hint can be checked right away.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(box.isDropTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&box, &leave);
    EXPECT_FALSE(box.isDropTargeted());

    // Leaving cleared the hint, so the box is entered again. This time the drop itself has to
    // clear it.
    QApplication::sendEvent(&box, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &drop);
    EXPECT_FALSE(box.isDropTargeted());
    ASSERT_EQ(session.attachments().size(), 1u);
    // Only the start of the name is checked, because a file from a temporary folder may be kept as
    // a copy with a longer name.
    EXPECT_TRUE(QFileInfo(session.attachments()[0].url.toLocalFile()).fileName().startsWith("diagram"));
    EXPECT_TRUE(session.draft().isEmpty());
}

TEST_F(ComposerInput, ALongDraftSetFromOutsideIsShownAsAMarkerOnly)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    const QString pasted = QString(5000, 'p');
    session.setDraft(pasted);
    EXPECT_TRUE(box.editor()->toPlainText().isEmpty()); // never laid out
    // The import is made on a later turn of the event loop. Until then the editor stays empty
    // while the session already has the long draft.
    ASSERT_TRUE(waitUntil([&] { return session.draft() == "[Pasted text #1]"; }));
    EXPECT_EQ(box.editor()->toPlainText(), "[Pasted text #1]");
    ASSERT_EQ(session.textImports().entries().size(), 1u);
    // The entry keeps the whole text, so the marker in the draft loses nothing.
    EXPECT_EQ(session.textImports().entries()[0].source, pasted);

    // A long draft that holds a marker is shown as it is.
    const QString withMarker = QString(5000, 'q') + " [Pasted text #1]";
    // A marker already in the text keeps a long draft from becoming an import, so all of it
    // reaches the editor.
    session.setDraft(withMarker);
    EXPECT_EQ(box.editor()->toPlainText(), withMarker);

    // A long draft replaced before its turn comes is not imported.
    session.setDraft(QString(6000, 'r'));
    session.setDraft("short");
    // Queued calls have to run before the check, or it would pass without the planned import
    // having had its turn. The one entry left is from the first draft.
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_EQ(session.draft(), "short");
    EXPECT_EQ(session.textImports().entries().size(), 1u);
}
