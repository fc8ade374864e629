// Pictures of the session pane for a person to look at, light and dark.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Harness/HarnessStage.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "tests/support/WidgetPicture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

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
    HarnessThreadView::setStoredStageWidth(520);
    HarnessStage::stage(project).setKind(HarnessStage::Kind::browser);
    HarnessPaneView& view = pane({1800, 760});
    settle(view);
    view.threadView()->chatView()->flush();
    saveWidgetPictures(view, QStringLiteral("session-pane-stage"));
    HarnessStage::stage(project).setKind(HarnessStage::Kind::none);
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
        applyColorScheme(scheme);
        QApplication::processEvents();
        const QRect left(0, 0, 290, 110);
        const QRect right(view.width() - 200, 0, 200, 110);
        for (const auto& [area, name] : {std::pair {left, "left"}, {right, "right"}}) {
            const QPixmap shot = view.grab(area.translated(0, view.threadRect().top()));
            shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/panel-cards-%1-%2.png").arg(name, suffix));
        }
    }
    applyColorScheme(ColorScheme::light);
}
