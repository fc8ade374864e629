// The sheet that reviews a prepared hand-off, driven by keys and clicks,
// over a sender prepared against real git and a recording team service.

#include "tests/app/Handoff/HandoffSenderFixture.h"
#include "tests/support/WidgetPicture.h"

#include "app/Views/Handoff/HandoffSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the real HandoffSheet over a sender from the base fixture. SetUp prepares one hand-off, so
// each test begins with an open sheet; a test that needs a second one calls prepare again, and the
// present hook points the sheet member to the new window.
class HandoffSheetView : public HandoffSenderFixture {
protected:
    void SetUp() override
    {
        HandoffSenderFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be asked for
        // here before the sender is used.
        if (HasFatalFailure())
            return;
        // Must be set before prepare, which ends by calling it. It keeps the count the base tests
        // rely on and remembers the sheet for the test.
        sender->hooks.present = [this](HandoffSender& prepared) -> QWidget* {
            ++presented;
            sheet = HandoffSheet::present(prepared);
            return sheet;
        };
        // The worker's answer becomes the summary, so its 1234 characters are what the counter
        // shows when the sheet opens.
        reply = [](HarnessSession& worker) {
            worker.appendItem(HarnessItem("s1", HarnessItem::Kind::assistant, QString(1234, 'x')));
        };
        thread = &isolatedThread();
        prepare(*thread);
        // When no sheet came up, the thread's own notes are printed, as they may tell why the
        // preparation ended.
        ASSERT_NE(sheet, nullptr) << thread->pendingContext.join("\n").toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
    }

    // Replaces the summary by key presses, so the change takes the same way as a person's typing.
    // An empty string only clears the editor.
    void type(const QString& summary)
    {
        sheet->editor()->setFocus();
        sheet->editor()->selectAll();
        QTest::keyClick(sheet->editor(), Qt::Key_Delete);
        if (!summary.isEmpty())
            QTest::keyClicks(sheet->editor(), summary);
    }

    // Becomes null by itself when the sheet is deleted, so the waits below accept either a null
    // pointer or a hidden window as closed.
    QPointer<HandoffSheet> sheet;
    HarnessSession* thread = nullptr;
};

} // namespace

TEST_F(HandoffSheetView, ShowsTheRecipientTheBranchAndTheCounter)
{
    EXPECT_EQ(sheet->windowTitle(), "Hand off thread");
    EXPECT_EQ(sheet->size(), QSize(600, 490));
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowTitleHint));
    // The title bar has no close button, which leaves Send, Cancel and the keys as the ways out.
    EXPECT_FALSE(sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(sheet->titleLabel()->text(), "Hand off to Ann");
    EXPECT_EQ(sheet->branchLabel()->text(), sender->branch());
    // The font may ask for a fixed pitch itself or only resolve to a family that has one; either
    // is accepted.
    EXPECT_TRUE(sheet->branchLabel()->font().fixedPitch() || QFontInfo(sheet->branchLabel()->font()).fixedPitch());
    EXPECT_EQ(sheet->counterLabel()->text(), "1234 / 4,000");
    EXPECT_FALSE(sheet->transcriptBox()->isChecked()) << "transcript sharing starts unchecked";
    EXPECT_FALSE(sheet->failureLabel()->isVisible());
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    // A realistic summary replaces the row of x's for the picture only, after the checks are done.
    sender->setSummary("Goal: move the importer to the new queue.\n\nDone: the reader and its tests (importer/reader.cpp)."
                       "\nLeft: the writer, the retry policy.\nChecks: unit tests of importer pass.\nOpen: which queue "
                       "name the staging cluster uses.");
    saveWidgetPictures(*sheet, "handoff-sheet");
}

TEST_F(HandoffSheetView, TheCounterAndSendFollowTheUTF16Limit)
{
    type("");
    EXPECT_EQ(sheet->counterLabel()->text(), "0 / 4,000");
    EXPECT_FALSE(sheet->sendButton()->isEnabled()) << "empty";
    // A key that types a character outside the basic plane.
    QTest::sendKeyEvent(QTest::Click, sheet->editor(), Qt::Key_unknown, QString::fromUtf8("\xF0\x9F\x98\x80"),
                        Qt::NoModifier);
    EXPECT_EQ(sheet->counterLabel()->text(), "2 / 4,000") << "an emoji counts two";
    EXPECT_EQ(sender->summary(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    // The text is set on the sender this time, so the counter must follow changes from that side
    // too. 4000 is the last length that can be sent.
    sender->setSummary(QString(4000, 'a'));
    EXPECT_EQ(sheet->counterLabel()->text(), "4000 / 4,000");
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    sheet->editor()->moveCursor(QTextCursor::End);
    // The editor takes the character past the limit; only Send is blocked, so no typed text is
    // lost.
    QTest::keyClicks(sheet->editor(), "b");
    EXPECT_EQ(sheet->counterLabel()->text(), "4001 / 4,000");
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Return goes to the check box because a text editor takes it as a line break.
    QTest::keyClick(sheet->transcriptBox(), Qt::Key_Return);
    EXPECT_TRUE(service->calls.isEmpty()) << "Return does nothing while Send is disabled";
}

TEST_F(HandoffSheetView, ReturnSendsAndTheSheetWaitsWhileItRuns)
{
    QList<std::shared_ptr<QPromise<QString>>> creations;
    // Keeps each create unfinished until the test completes its promise, so the sheet can be
    // looked at in the middle of a send.
    struct Slow : RecordingService {
        QList<std::shared_ptr<QPromise<QString>>>* creations;
        QFuture<QString> create(const HandoffCreate& handoff) override
        {
            created << handoff;
            calls << "create";
            creations->append(std::make_shared<QPromise<QString>>());
            // The promise is started but not finished, so the sender keeps waiting on the future.
            // The list holds it, as a promise destroyed unfinished would cancel its future.
            creations->last()->start();
            return creations->last()->future();
        }
    };
    auto slow = std::make_shared<Slow>();
    slow->creations = &creations;
    service = slow;
    // The client is made once the token is read: a fresh preparation takes the slow one.
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isHidden(); }));
    prepare(*thread);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
    // With the transcript included, an upload follows the create, and that is the step made to
    // fail below.
    sheet->transcriptBox()->click();
    EXPECT_TRUE(sender->includeTranscript());
    QTest::keyClick(sheet->transcriptBox(), Qt::Key_Return);
    ASSERT_EQ(creations.size(), 1);
    EXPECT_EQ(sheet->sendButton()->text(), "Sending…");
    for (QWidget* part : {static_cast<QWidget*>(sheet->editor()), static_cast<QWidget*>(sheet->transcriptBox()),
                          static_cast<QWidget*>(sheet->cancelButton()), static_cast<QWidget*>(sheet->sendButton())})
        EXPECT_FALSE(part->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sender->active()) << "Escape does nothing during a send";

    // Both statuses are set before the create completes, because the upload starts from its
    // result. The upload fails first, then the attempt to delete the new hand-off fails too, so it
    // stays on the service and the sheet offers a retry.
    slow->uploadStatus = 500;
    slow->deleteStatus = 500;
    creations[0]->addResult(QStringLiteral("h-9"));
    creations[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return !sender->sending(); }));
    EXPECT_EQ(sheet->sendButton()->text(), "Send");
    EXPECT_TRUE(sheet->failureLabel()->isVisible());
    EXPECT_EQ(sheet->failureLabel()->text(),
              "The hand-off was created, but transcript upload failed. Retry Send to finish: Delete broke");
    EXPECT_EQ(sheet->failureLabel()->palette().color(QPalette::WindowText), QColor(0xff, 0x3b, 0x30));
    EXPECT_FALSE(sheet->editor()->isEnabled()) << "locked while the hand-off stays on the service";
    EXPECT_FALSE(sheet->transcriptBox()->isEnabled());
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    saveWidgetPictures(*sheet, "handoff-sheet-retry");

    // Escape works again once the send has ended. The thread is then told that the hand-off exists
    // without its transcript.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isHidden(); }));
    EXPECT_FALSE(sender->active());
    EXPECT_EQ(thread->pendingContext.last(), "Hand-off created for Ann, but transcript upload did not finish.");
}

TEST_F(HandoffSheetView, EscapeCancelsAndAClickOnSendSends)
{
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isHidden(); }));
    // The transcript box was left unchecked, so create is the only call and no upload follows.
    EXPECT_EQ(service->calls, QStringList {"create"});
    EXPECT_EQ(thread->pendingContext.last(), "handed off to Ann");

    prepare(*thread);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
    QTest::keyClick(sheet->editor(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet || sheet->isHidden(); }));
    EXPECT_FALSE(sender->active());
    // The calls add up over both sheets, so the single entry is the one from the first.
    EXPECT_EQ(service->calls, QStringList {"create"}) << "nothing sent";
}
