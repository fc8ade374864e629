// Pictures of the session pane for a person to look at, light and dark.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Web/WebController.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/WidgetPicture.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Prepares conversations and saves what the pane looks like. Only the stage test examines pixels
// itself; the others settle the pane and leave the judgement to whoever opens the pictures.
class SessionPanePicture : public SessionPaneFixture {
protected:
    static HarnessItem toolRow(const QString& id, const QString& name, const QString& summary, const QString& result)
    {
        HarnessItem row(id, HarnessItem::Kind::tool, QString());
        row.setName(name);
        row.setSummary(summary);
        row.setStatus(HarnessItem::Status::ok);
        row.setResult(result);
        return row;
    }

    // A conversation with a little of everything a turn leaves.
    void fillConversation(HarnessSession& session)
    {
        using Kind = HarnessItem::Kind;
        // The rows follow the order of a turn: the question, the first words, two finished tool
        // calls and the closing answer, whose bold text and list exercise the Markdown drawing.
        session.appendItem(HarnessItem("u1", Kind::user, "Make the session loader survive a corrupted session.json."));
        session.appendItem(HarnessItem("a1", Kind::assistant,
                                       "I'll look at how `load()` reads the file and where a parse failure escapes."));
        session.appendItem(toolRow("t1", "Read", "Sources/SessionLoader.swift", "struct SessionLoader { … }"));
        session.appendItem(toolRow("t2", "Grep", "JSONDecoder", "3 matches"));
        session.appendItem(HarnessItem(
            "a2", Kind::assistant,
            "The loader now keeps a corrupted file aside as **session.json.corrupt** and starts with an empty "
            "session, so the app opens instead of crashing.\n\n- `load()` catches the decode error\n- the bad file "
            "is renamed, never overwritten\n- a note in the transcript says what happened"));
    }
};

} // namespace

TEST_F(SessionPanePicture, ThePaneWithATranscriptAndAPanelOpen)
{
    HarnessSession& session = current();
    fillConversation(session);
    // The panel is opened under the conversation's id before the pane is built, so the pane finds
    // it open from the start.
    HarnessPanels::shared().open(HarnessPanels::Panel::tasks, session.id);
    HarnessPaneView& view = pane({1380, 820});
    settle(view);
    view.threadView()->chatView()->flush();
    saveWidgetPictures(view, QStringLiteral("session-pane"));
}

TEST_F(SessionPanePicture, TheBarWithTheRefusedCommandsNotice)
{
    HarnessSession& session = current();
    fillConversation(session);
    session.setPermission(HarnessPermission::acceptEdits);
    // Both the permission and the count of two refusals are in place before the pane exists, so
    // the first layout of the bar already has the notice to show.
    session.setRefusedByPermissions(2);
    HarnessPanels::shared().open(HarnessPanels::Panel::terminal, session.id);
    HarnessPaneView& view = pane({1180, 720});
    settle(view);
    view.threadView()->chatView()->flush();
    saveWidgetPictures(view, QStringLiteral("session-pane-notice"));
}

TEST_F(SessionPanePicture, TheStageBesideTheChat)
{
    HarnessSession& session = current();
    fillConversation(session);
    PageServer pages;
    pages.pages.insert(QStringLiteral("/landing"), "<title>Landing</title><body style='background:#e8f0ff'>"
                                                   "<h1>Fixture page</h1><p>Served for the stage.</p></body>");
    ASSERT_TRUE(pages.listen());
    // Declared before the page because a web engine profile has to outlive the pages that use it,
    // and locals are destroyed in reverse order.
    QWebEngineProfile profile;
    WebController page(QUuid::createUuid(), pages.typed(QStringLiteral("/landing")), &profile, false, true);
    HarnessStage& stage = HarnessStage::stage(project);
    // Set before the pane is made, so that the stage is laid out at this width and the sampled
    // point further down falls inside it.
    HarnessThreadView::setStoredStageWidth(520);
    stage.setKind(HarnessStage::Kind::browser);
    stage.setBrowser(&page);
    stage.setReason(QStringLiteral("Showing the new landing page the agent just built"));
    HarnessPaneView& view = pane({1800, 760});
    settle(view);
    view.threadView()->chatView()->flush();
    // The page's pale blue ground, drawn in the stage's lower half. The wait looks at the page's own
    // view: a picture of the whole pane at every event kept the main thread from the page's paint,
    // which on a busy machine then came after the wait was over.
    const auto paleBlue = [](const QImage& image, QPoint at) {
        // Accepts red from 225 to 239 and blue from 248 up. Plain white has red 255, which is 23
        // away from 0xe8, so a page that has not painted its ground yet does not pass.
        const QRgb pixel = image.pixel(at);
        return qAbs(qRed(pixel) - 0xe8) < 8 && qAbs(qBlue(pixel) - 0xff) < 8;
    };
    ASSERT_TRUE(waitUntil([&] {
        const QImage image = page.webView()->grab().toImage();
        // The null check comes first, as an empty grab has no pixel to read. The point is halfway
        // across and three quarters down, below the heading and the paragraph.
        return !image.isNull() && paleBlue(image, {image.width() / 2, image.height() * 3 / 4});
    }));
    const QImage shown = view.grab().toImage();
    // Now the same colour is sought in the picture of the whole pane. For 1800 by 760 at a pixel
    // ratio of 1 the point is 1260, 560.
    EXPECT_TRUE(paleBlue(shown, {shown.width() * 7 / 10, shown.height() - 200}));
    saveWidgetPictures(view, QStringLiteral("session-pane-stage"));
    // The stage was given the address of a local page, while the pane lives on until TearDown, so
    // the stage is closed before the page goes out of scope.
    stage.close();
}

TEST_F(SessionPanePicture, TheEmptyPaneWithEveryPanelClosed)
{
    HarnessPaneView& view = pane({1180, 720});
    settle(view);
    saveWidgetPictures(view, QStringLiteral("session-pane-empty"));
}

TEST_F(SessionPanePicture, TheCompactPaneWithItsSheet)
{
    HarnessSession& session = current();
    fillConversation(session);
    HarnessPaneView& view = pane({860, 700});
    settle(view);
    saveWidgetPictures(view, QStringLiteral("session-pane-compact"));
    // The card is taken by its place in the strip, so reordering the cards changes which panel
    // this picture shows.
    view.rightStrip()->cards()[3]->click();
    settle(view);
    saveWidgetPictures(view, QStringLiteral("session-pane-compact-sheet"));
}

TEST_F(SessionPanePicture, CardsUpClose)
{
    HarnessPaneView& view = pane({1180, 720});
    settle(view);
    // The left column's top pile and the right column's top pile, three times their size.
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}}) {
        // The scheme applies to the whole application, which is why light is put back after the
        // loop for the tests that follow.
        applyColorScheme(scheme);
        QApplication::processEvents();
        const QRect left(0, 0, 290, 110);
        const QRect right(view.width() - 200, 0, 200, 110);
        for (const auto& [area, name] : {std::pair {left, "left"}, {right, "right"}}) {
            // Both areas are given from the top of the pane and moved down to where the thread
            // begins, which leaves the header out of the shot.
            const QPixmap shot = view.grab(area.translated(0, view.threadRect().top()));
            // Fast transformation repeats pixels instead of blending them, so edges stay sharp
            // enough to judge: 290 by 110 becomes 870 by 330.
            shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/panel-cards-%1-%2.png").arg(name, suffix));
        }
    }
    applyColorScheme(ColorScheme::light);
}
