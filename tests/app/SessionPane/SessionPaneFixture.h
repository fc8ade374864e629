/*
 * Sets up one project in a store that lives in a temporary directory, then builds, shows and
 * resizes session panes over it. SetUp lets the base fixture start first and stores the project,
 * after which a test may call pane(), current() and layout(). The fixture owns the panes and hands
 * out references to them. A scenario from streamingClaude has to be written before the message it
 * answers is sent, and settle belongs between a change to the pane and the check that looks at it.
 */
#pragma once

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/Animations.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/SessionPane/HarnessThreadView.h"

#include <QApplication>
#include <QTest>

namespace mirovanti::test {

// A project of its own store, whose session pane is shown offscreen over
// the fake engines.
class SessionPaneFixture : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        Project atlas;
        atlas.id = projectID;
        atlas.name = QStringLiteral("Atlas");
        atlas.path = projectPath();
        atlas.tint = TintColor::purple;
        store.setProjects({atlas});
        project = atlas;
    }

    void TearDown() override
    {
        // The panes go while the base fixture is still set up, since a pane may still use its
        // conversation when it is hidden and deleted.
        panes.clear();
        HarnessFixture::TearDown();
    }

    HarnessPaneView& pane(QSize size = {1320, 780})
    {
        // Held by pointer, so references returned earlier stay good when the vector grows; a test
        // may have several panes at once.
        panes.push_back(std::make_unique<HarnessPaneView>(store, project, nullptr));
        HarnessPaneView& made = *panes.back();
        made.resize(size);
        made.show();
        // Keyboard focus needs an active window, so the pane is made active before the queued
        // events run.
        QApplication::setActiveWindow(&made);
        QApplication::processEvents();
        return made;
    }

    // The pane at another width, laid out.
    static void resizePane(HarnessPaneView& view, int width)
    {
        view.resize(width, view.height());
        QApplication::processEvents();
    }

    HarnessSession& current() { return HarnessSession::session(project); }
    HarnessPanels::Layout layout() { return HarnessPanels::shared().layout(current().id); }

    // Waits until queued layouts and the arrangement's move have run.
    static void settle(HarnessPaneView& view)
    {
        // The first pass runs queued layouts, which can start animations; the second runs what the
        // end of the animations queued.
        QApplication::processEvents();
        EXPECT_TRUE(test::waitForAnimations(view));
        QApplication::processEvents();
    }

    // The fake claude answers each message with `reply`, cut in streamed pieces `pause` seconds apart.
    void streamingClaude(const QStringList& pieces, double pause)
    {
        Json steps = Json::array();
        steps.push_back(Json::parse(R"({"stdout": {"type":"user","message":{"role":"user","content":"{content}"}}})"));
        steps.push_back(Json::parse(
            R"({"stdout": {"type":"stream_event","event":{"type":"message_start","message":{"id":"m1","role":"assistant","content":[]}}}})"));
        steps.push_back(Json::parse(
            R"({"stdout": {"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}}})"));
        QString whole;
        for (const QString& piece : pieces) {
            Json delta = Json::parse(
                R"({"stdout": {"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}}}})");
            delta["stdout"]["event"]["delta"]["text"] = piece.toStdString();
            steps.push_back(delta);
            // The pause follows the last piece too, so the whole text is streamed a moment before
            // the closing message and result. Two pieces make nine steps: three to open, two
            // deltas each with its sleep, and two to close.
            steps.push_back({{"sleep", pause}});
            whole += piece;
        }
        Json message = Json::parse(
            R"({"stdout": {"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":""}]}}})");
        message["stdout"]["message"]["content"][0]["text"] = whole.toStdString();
        steps.push_back(message);
        Json result = Json::parse(R"({"stdout": {"type":"result","subtype":"success","is_error":false,"result":""}})");
        result["stdout"]["result"] = whole.toStdString();
        steps.push_back(result);
        scenario({{"claude", {{"onUser", steps}}}});
    }

    // Types into the pane's message box and sends with Return.
    static void typeAndSend(HarnessThreadView& thread, const QString& text)
    {
        QTest::keyClicks(thread.composer()->editor(), text);
        QTest::keyClick(thread.composer()->editor(), Qt::Key_Return);
    }

    // The order matters: the store takes its path from the directory, and the panes, built from
    // store and project, come last so they are destroyed first.
    QTemporaryDir storeDir;
    ProjectStore store {storeDir.filePath(QStringLiteral("projects.json"))};
    Project project;
    std::vector<std::unique_ptr<HarnessPaneView>> panes;
};

} // namespace mirovanti::test
