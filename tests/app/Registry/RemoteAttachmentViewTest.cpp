// A server conversation's transcript previews only the attachments copied
// here: any other path a row lists, on the server or on this machine, shows
// as a file.

#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Remote/RemoteAttachmentStore.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>

using namespace mirovanti;
using namespace mirovanti::test;

using RemoteAttachmentView = ServerProjectFixture;

// Both attachments are marked as images in the row's text, so the marker alone cannot decide: the
// copy in the store becomes a preview, /etc/passwd a file chip.
TEST_F(RemoteAttachmentView, OnlyCopiesHerePreview)
{
    // The copy goes into the shared store's folder because the view is given no store of its own.
    const QString folder = RemoteAttachmentStore::shared().directory + "/0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B";
    QDir().mkpath(folder);
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(36, 64, 96));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("build failed on the server"));
    painter.end();
    const QString copy = folder + "/shot.png";
    ASSERT_TRUE(image.save(copy));

    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    mirror.remoteLink->created = true;
    // The row is restored straight into the mirror, so its text already names the local copy and
    // no host has to answer.
    mirror.restoreTranscript({ HarnessItem("u1", HarnessItem::Kind::user,
        "Why does this fail?\n\nAttached:\n- /etc/passwd (image)\n- " + copy + " (image)") });
    HarnessChatView view(mirror, TintColor::blue, 12);
    view.resize(720, 560);
    view.show();
    // The bubbles appear only once events have run after show().
    ASSERT_TRUE(waitUntil([&] { return !view.findChildren<HarnessMessageBubbleContent*>().isEmpty(); }));
    const auto bubbles = view.findChildren<HarnessMessageBubbleContent*>();
    ASSERT_EQ(bubbles.size(), 1);
    ASSERT_EQ(bubbles[0]->images().size(), 1u);
    EXPECT_EQ(bubbles[0]->images()[0].url->toLocalFile(), copy);
    ASSERT_EQ(bubbles[0]->fileChips().size(), 1) << "a path outside the copies shows as a file";
    EXPECT_EQ(bubbles[0]->fileChips()[0]->toolTip(), "/etc/passwd");
    // The condition is never true, so this simply runs the event loop for 300 ms, and its result
    // is ignored on purpose.
    waitUntil([] { return false; }, 300); // the thumbnail decodes
    view.flush();
    saveWidgetPictures(view, "remote-attachments");
    // A second, narrower picture shows how the preview and the chip fit into less width.
    view.resize(420, 560);
    view.flush();
    saveWidgetPictures(view, "remote-attachments-narrow");
}
