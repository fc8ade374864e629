/*
 * Builds transcript row widgets directly, without a chat view around them, and checks what they
 * show, how tall they are and what a click does. Most rows go through showTurn, which sizes and
 * shows them, and clickTurn, which sends a real mouse click. State that a row shares with its
 * surroundings, such as the view context or a TranscriptRowState, is made by the test, so it can
 * be changed or read from outside the widget. Large texts are prepared on background threads, so
 * those tests wait for a condition instead of reading the result straight away.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/HarnessLargeUserText.h"
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Views/Transcript/NoteLine.h"
#include "app/Views/Transcript/TranscriptMarks.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "app/Widgets/WorkingRing.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

TranscriptContext turnsContext()
{
    // Each call makes a new state. A test that wants several rows to see the same one keeps the
    // pointer and passes it on, as the sign-in prompt test does.
    return std::make_shared<TranscriptViewState>(TintColor::purple, QString());
}

template <typename View>
void showTurn(View& view, int width = 640)
{
    // Sized twice because a row's height may change once it has been shown and its pending events
    // have run; the second resize takes the height that holds then.
    view.resize(width, view.heightForWidth(width));
    view.show();
    QApplication::processEvents();
    view.resize(width, view.heightForWidth(width));
    QApplication::processEvents();
}

void clickTurn(QWidget* widget)
{
    // For a null widget this records the failure and leaves the helper before the click. It ends
    // the helper only, so the calling test goes on.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

} // namespace

TEST(TranscriptTurns, ThreadMessageFoldsAfterFourLines)
{
    QString body;
    // The blank line after each sentence makes it a Markdown paragraph of its own, so the body has
    // twelve lines at any width that fits one sentence, well over the four that stay visible.
    for (int n = 1; n <= 12; ++n)
        body += QStringLiteral("Line %1 of the worker's report.\n\n").arg(n);
    ThreadMessageTurn turn({QStringLiteral("Parser worker"), body}, QStringLiteral("m1"), turnsContext());
    showTurn(turn);
    EXPECT_TRUE(turn.offersReadMore());
    EXPECT_TRUE(turn.isFolded());
    const int folded = turn.heightForWidth(640);
    EXPECT_EQ(turn.readMoreButton()->text(), "Read more");
    clickTurn(turn.readMoreButton());
    EXPECT_FALSE(turn.isFolded());
    EXPECT_EQ(turn.readMoreButton()->text(), "Show less");
    EXPECT_GT(turn.heightForWidth(640), folded + 100);
    // Unfolding changed the height the row asks for, so it is laid out again before its picture is
    // taken.
    showTurn(turn);
    saveWidgetPictures(turn, QStringLiteral("transcript-thread-message"));

    ThreadMessageTurn shortTurn({QStringLiteral("Worker"), QStringLiteral("Done.")}, QStringLiteral("m2"), turnsContext());
    showTurn(shortTurn);
    EXPECT_FALSE(shortTurn.offersReadMore());
    EXPECT_FALSE(shortTurn.readMoreButton()->isVisible());
}

TEST(TranscriptTurns, CopyButtonsCopyTheSourceAndShowACheckMarkForAWhile)
{
    AssistantTurn reply(QStringLiteral("Use **bold** and `code`."), turnsContext());
    showTurn(reply);
    EXPECT_EQ(reply.copyButton()->shownOpacity(), 0) << "hidden until the pointer comes";
    // The button takes the click although it is still fully transparent: hiding it is a matter of
    // opacity, not of visibility.
    clickTurn(reply.copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), "Use **bold** and `code`.");
    EXPECT_TRUE(reply.copyButton()->didCopy());
    // The order of the waits matters. The button first has to fade in while it shows the check
    // mark, and only then may the mark go away.
    EXPECT_TRUE(waitUntil([&] { return reply.copyButton()->shownOpacity() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !reply.copyButton()->didCopy(); }));

    ThreadMessageTurn message({QStringLiteral("Worker"), QStringLiteral("Only the body")}, QStringLiteral("m"),
                              turnsContext());
    showTurn(message);
    // The sender's name is part of the row but not of the copied text.
    clickTurn(message.copyButton());
    EXPECT_EQ(QApplication::clipboard()->text(), "Only the body");
}

TEST(TranscriptTurns, EmptyReplyDrawsNothing)
{
    AssistantTurn empty(QString(), turnsContext());
    EXPECT_EQ(empty.heightForWidth(600), 0);
    AssistantTurn blanks(QStringLiteral("   "), turnsContext());
    EXPECT_GT(blanks.heightForWidth(600), 0) << "blanks still make a reply with its copy button";
}

TEST(TranscriptTurns, VeryLongUserTextsArePaged)
{
    const auto context = turnsContext();
    // The limit lies at 16384 characters: 16383 still make an ordinary bubble, one more switches
    // to the paged view.
    UserTurn bubble(QString(16383, QLatin1Char('a')), {}, QStringLiteral("u1"), context);
    EXPECT_TRUE(qobject_cast<HarnessMessageBubbleContent*>(bubble.content()));
    UserTurn paged(QString(16384, QLatin1Char('a')), {HarnessMessageAttachment {"x.png", {}, true}}, QStringLiteral("u2"),
                   context);
    EXPECT_TRUE(qobject_cast<HarnessLargeUserText*>(paged.content())) << "attachments are not drawn with it";
}

TEST(TranscriptTurns, LargeTextCountsLinesInTheBackgroundAndPages)
{
    // The grouped number "12,345" in the title depends on the default locale, which is
    // process-wide; it is set back to C once the titles have been read.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString text;
    for (int n = 1; n < 12345; ++n)
        text += QStringLiteral("line %1\n").arg(n);
    text += QStringLiteral("last");
    TranscriptRowState state;
    HarnessLargeUserText view(text, state);
    EXPECT_EQ(view.headerTitle(), "Pasted text \u00b7 Preparing\u2026");
    clickTurn(view.header());
    EXPECT_TRUE(view.showsProgress()) << "opened before the pages are ready";
    showTurn(view);
    ASSERT_TRUE(waitUntil([&] { return view.isPrepared(); }));
    EXPECT_EQ(view.headerTitle(), "Pasted text \u00b7 12,345 lines");
    EXPECT_FALSE(view.showsProgress());
    EXPECT_TRUE(view.pagerText().startsWith("1 / "));
    EXPECT_FALSE(view.previousButton()->isEnabled());
    EXPECT_TRUE(view.pageText().startsWith("line 1\n"));
    clickTurn(view.nextButton());
    // The view writes the page into the caller's state, so the state has to outlive it. The index
    // counts from zero while the pager counts from one: page 1 reads "2 / ".
    EXPECT_EQ(state.page, 1);
    EXPECT_TRUE(view.pagerText().startsWith("2 / "));
    EXPECT_TRUE(view.previousButton()->isEnabled());
    QLocale::setDefault(QLocale::c());

    TranscriptRowState single;
    single.expanded = true;
    // A remembered page beyond the end is brought back into range, here to the single page, and
    // neither button has anywhere to go.
    single.page = 7; // from a longer text
    HarnessLargeUserText onePage(QString(2000, QLatin1Char('b')), single);
    showTurn(onePage);
    ASSERT_TRUE(waitUntil([&] { return onePage.isPrepared(); }));
    EXPECT_EQ(onePage.pagerText(), "1 / 1");
    EXPECT_FALSE(onePage.previousButton()->isEnabled());
    EXPECT_FALSE(onePage.nextButton()->isEnabled());
}

TEST(TranscriptTurns, LargeTextHiddenBeforeItsPagesAreReadyDropsThem)
{
    // Every worker of the shared pool waits at a gate until the text is hidden: on a busy machine the pages
    // could otherwise be ready before the hide, and a continuation attached to a finished preparation runs at once.
    test::ThreadPoolHold hold;
    TranscriptRowState state;
    HarnessLargeUserText view(QString(400000, QLatin1Char('x')), state);
    view.show();
    view.hide();
    // The hide has happened by now, so the workers may run. Waiting for them to finish matters:
    // otherwise isPrepared() could be false just because the pages were late.
    ASSERT_TRUE(hold.release());
    ASSERT_TRUE(test::waitForBackgroundWork());
    EXPECT_FALSE(view.isPrepared());
}

TEST(TranscriptTurns, NotesAndSignInPrompts)
{
    const auto context = turnsContext();
    HarnessItem error(QStringLiteral("n"), HarnessItem::Kind::note, QStringLiteral("Waiting for authentication..."));
    error.setIsError(true);
    NoteLine plain(error, QStringLiteral("n"), context);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(static_cast<QLabel*>(plain.content())->text(), "Waiting for authentication...");

    // The context is shared by pointer, so a note made from now on sees the prompt. The same error
    // item that was shown above is now left out, since the prompt's last field, the address, is
    // empty.
    context->signInPrompt = EngineSignInPrompt {"agy", "devbox", {}};
    NoteLine hidden(error, QStringLiteral("n"), context);
    EXPECT_TRUE(hidden.isEmpty()) << "an agy prompt without an address is left out";
    EXPECT_EQ(hidden.heightForWidth(500), 0);

    // Both http and https addresses are replaced, with their query, and the words around them
    // stay.
    EXPECT_EQ(EngineSignInNoteCard::details("Open https://a.example/x?y=1 or http://b.example then retry"),
              "Open [sign-in link] or [sign-in link] then retry");
}

TEST(TranscriptTurns, EarlierMessagesPillTexts)
{
    EXPECT_EQ(EarlierMessagesPill::label(1), "1 earlier message");
    EXPECT_EQ(EarlierMessagesPill::label(0), "0 earlier messages");
    // The tooltip names the smaller of what is left and the page size: 3 of 3 and 50, then 50 of
    // 120 and 50.
    EXPECT_EQ(EarlierMessagesPill::tooltip(3, 50), "Show 3 more");
    EXPECT_EQ(EarlierMessagesPill::tooltip(120, 50), "Show 50 more");
    int pressed = 0;
    EarlierMessagesPill pill(12, 20, [&] { ++pressed; });
    showTurn(pill);
    clickTurn(pill.button());
    EXPECT_EQ(pressed, 1);
}

TEST(TranscriptTurns, WorkingLineStandsStillWhenMotionIsReduced)
{
    // The effects switch belongs to the whole application, so its value is kept and put back for
    // later tests.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    WorkingLine moving(TintColor::blue, true);
    showTurn(moving);
    EXPECT_TRUE(moving.mark()->runningAnimation());
    QApplication::setEffectEnabled(Qt::UI_General, false);
    WorkingLine still(TintColor::blue, true);
    showTurn(still);
    EXPECT_FALSE(still.mark()->runningAnimation());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST(TranscriptTurns, RetryLabelShowsOnlyWhatTheRetryCarries)
{
    // A fixed time makes the countdowns exact. A wait is counted from the retry's own time and
    // rounded up: 30100 ms reads 31 s, while 1000 ms that began five seconds ago is over and
    // leaves the countdown out.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    struct Case {
        EngineRetry retry;
        QString label;
    };
    const Case cases[] = {
        {{3, 8000, 500, now}, QStringLiteral("Retrying — attempt 3, in 8 s · server error 500")},
        {{1, 30'100, 429, now}, QStringLiteral("Retrying — attempt 1, in 31 s · rate limited")},
        {{2, std::nullopt, std::nullopt, now}, QStringLiteral("Retrying — attempt 2")},
        // The wait is over: no countdown below zero.
        {{2, 1000, std::nullopt, now.addSecs(-5)}, QStringLiteral("Retrying — attempt 2")},
        {{std::nullopt, 4000, 404, now}, QStringLiteral("Retrying — in 4 s · error 404")},
        {{}, QStringLiteral("Retrying")},
        // codex opening its dropped stream again.
        {{2, std::nullopt, std::nullopt, now, 5, true}, QStringLiteral("Reconnecting — attempt 2 of 5")},
        {{.reconnects = true}, QStringLiteral("Reconnecting")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkingLine::retryLabel(c.retry, now), c.label);
}
