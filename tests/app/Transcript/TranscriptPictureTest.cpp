#include "TranscriptFixture.h"

#include "Views/FoldedLine.h"
#include "Views/UserQuestionCard.h"
#include "WidgetPicture.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

using namespace mirovanti;
using namespace mirovanti::test;

using TranscriptPicture = TranscriptFixture;

namespace {

// A screenshot-like picture attached to the person's message.
QString attachedPicture(const HarnessSession& session)
{
    const QString folder = session.engineFolder() + QStringLiteral("/attachments/7F1C2D3E");
    QDir().mkpath(folder);
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(38, 42, 48));
    QPainter painter(&image);
    painter.setPen(QColor(235, 90, 80));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 22));
    painter.drawText(QRect(30, 40, 600, 60), QStringLiteral("FAIL parser_handles_empty_input"));
    painter.setPen(QColor(180, 185, 190));
    painter.drawText(QRect(30, 110, 600, 60), QStringLiteral("expected 0, got segfault"));
    painter.end();
    const QString path = folder + QStringLiteral("/test-output.png");
    image.save(path);
    return path;
}

} // namespace

TEST_F(TranscriptPicture, ConversationWithAToolRunADiffAnImageAndAQuestion)
{
    HarnessSession& session = make();
    const QString picture = attachedPicture(session);
    session.appendItem(HarnessItem(
        QStringLiteral("turn-1"), HarnessItem::Kind::user,
        QStringLiteral("The parser test fails on empty input, see the screenshot. Can you fix it?\n\nAttached:\n- ")
            + picture + QStringLiteral(" (image)")));
    replay(session, recorded("claude-fix.jsonl"));

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* view = new HarnessChatView(session, TintColor::blue, 12);
    column->addWidget(view, 1);
    auto* dockRow = new QHBoxLayout;
    dockRow->setContentsMargins(20, 0, 20, 8);
    auto* dock = new UserQuestionDock(session, TintColor::blue);
    dockRow->addWidget(dock);
    column->addLayout(dockRow);
    window.resize(760, 1060);
    window.show();
    settle(*view);

    // The run and its edit open to show the diff.
    auto* run = qobject_cast<FoldedLine*>(view->rowWidget("toolu_make"));
    ASSERT_TRUE(run);
    run->setOpen(true);
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        if (line->model().item().id() == "toolu_edit")
            line->setOpen(true);
    settle(*view);
    waitUntil([&] { return false; }, 300); // the thumbnail decodes
    settle(*view);
    ASSERT_TRUE(dock->card());
    saveWidgetPictures(window, QStringLiteral("transcript-conversation"));
}
