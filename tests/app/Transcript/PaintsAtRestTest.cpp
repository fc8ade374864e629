/*
 * Builds a conversation with a question, a recorded tool run, a table and a code block, opens the
 * run and its diff, and then counts paint events while nothing changes. The count has to be zero
 * in the light and in the dark scheme. Everything that alters the layout is done and settled
 * before the counting starts.
 */
#include "tests/app/Transcript/TranscriptFixture.h"

#include "app/Style/AppPalette.h"
#include "app/Views/Transcript/FoldedLine.h"
#include "tests/support/PaintCount.h"
#include "tests/support/WidgetPicture.h"

using namespace mirovanti;
using namespace mirovanti::test;

using TranscriptAtRest = TranscriptFixture;

// A shown conversation paints nothing once it has settled: a view that
// measures text from its paint event repaints itself for ever.
TEST_F(TranscriptAtRest, AShownConversationPaintsNothingOnceSettledLightAndDark)
{
    HarnessSession& session = make();
    session.appendItem(HarnessItem(QStringLiteral("turn-1"), HarnessItem::Kind::user,
                                   QStringLiteral("The parser test fails on empty input. Can you fix it?")));
    replay(session, recorded("claude-fix.jsonl"));
    session.appendItem(HarnessItem(QStringLiteral("reply-table"), HarnessItem::Kind::assistant,
                                   QStringLiteral("| Case | Before | After |\n|---|---|---|\n| `\"\"` | crash | 0 |\n"
                                                  "| `\"a\"` | 97 | 97 |\n\n```cpp\nint parse(const char* s)\n{\n"
                                                  "  if (!s || !*s)\n    return 0;\n  return s[0];\n}\n```\n")));
    HarnessChatView& view = chat(session, {760, 900});
    // The tool group stays folded; the edit inside the run shows its diff.
    auto* run = qobject_cast<FoldedLine*>(view.rowWidget("toolu_make"));
    // The run's row is looked up by the id of a tool call in the recording, so another recording
    // needs another id here.
    ASSERT_TRUE(run);
    run->setOpen(true);
    settle(view);
    bool diffShown = false;
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        if (line->model().item().id() == "toolu_edit") {
            line->setOpen(true);
            diffShown = true;
        }
    // Without this check a recording that lacks the edit would pass with no diff on screen, and
    // the diff's painting would go untested.
    ASSERT_TRUE(diffShown);
    settle(view);

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        applyColorScheme(scheme);
        const PaintsAtRest paints = paintsAtRest(view);
        EXPECT_EQ(paints.count, 0) << "still painting: " << paints.describe().toStdString();
    }
    // Taken after both counts, so that drawing the pictures cannot add to them.
    saveWidgetPictures(view, QStringLiteral("transcript-at-rest"));
}
