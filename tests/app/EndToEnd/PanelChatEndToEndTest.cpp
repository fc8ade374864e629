// Panel chats in the built program, driven by keys and clicks: the planner
// beside the Tasks view answers on the fake engine, and the manager window
// and the editor's agent column each have a composer.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PanelChatEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(PanelChatEndToEnd, ThePlannerAnswersAndTheManagerAndTheEditorHaveTheirChats)
{
    seedProject(QStringLiteral("board"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("board"); }, 20000))
        << contextLog().toStdString();

    // The Tasks view with its planner beside it.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("panelChat planner")) == QLatin1String("empty"); },
                                20000))
        << contextLog().toStdString();
    // The planner's width follows the pane's, so its field may move while the view first settles: a click
    // that missed it is tried again until the text is in the field.
    ASSERT_TRUE(typeIntoPlaceUntil(QStringLiteral("place.panelChat.planner"), QStringLiteral("Plan the board"), [&] {
        return note(QStringLiteral("panelChatDraft planner")) == QLatin1String("Plan the board");
    })) << contextLog().toStdString();
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return note(QStringLiteral("panelChat planner"))
                == QStringLiteral("Plan the board | ") + QLatin1String(test::fakeReply);
        },
        60000))
        << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("end-to-end-planner-chat"));

    // The manager window, with its composer in place of a pending page.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+m"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("place.panelChat.manager")).contains(u','); }, 30000))
        << contextLog().toStdString();

    // The editor's agent column.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+e"));
    keys(QStringLiteral("ctrl+alt+a"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("place.panelChat.editor")).contains(u','); }, 30000))
        << contextLog().toStdString();
}
