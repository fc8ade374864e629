/*
 * Follows attached pictures from the message bubble to the lightbox. The fixture writes real image
 * files into a temporary folder and allows just that folder for pictures. The bubble sorts
 * attachments into a grid and file chips, HarnessLocalImage loads them through the shared
 * HarnessPreviewCache, and the lightbox pages, zooms and copies. Loading ends later than the call
 * that starts it, so the tests wait for a state before they look at a picture.
 */
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/HarnessImageLightbox.h"
#include "app/Views/Transcript/HarnessLocalImage.h"
#include "app/Views/Transcript/HarnessMessageBubbleContent.h"
#include "app/Views/Transcript/TranscriptViewState.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

// Pictures in an attachments folder of a temporary conversation.
class Attachments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is shared by the whole process; without clearing, a picture loaded by an
        // earlier test could change the counts and first states here.
        HarnessPreviewCache::clear();
        folder = dir.path() + QStringLiteral("/attachments");
        QDir().mkpath(folder);
        // showsImageAt reads this list, so a picture elsewhere is refused.
        state.imageFolders = {folder};
    }

    // Writes a flat picture in the format its file ending names and returns its path.
    QString picture(const QString& name, QColor color = QColor(70, 130, 180), QSize size = {800, 500})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = folder + QLatin1Char('/') + name;
        image.save(path);
        return path;
    }

    static HarnessMessageAttachment attachment(const QString& path, bool isImage = true)
    {
        return {QFileInfo(path).fileName(), QUrl::fromLocalFile(path), isImage};
    }

    // The returned check refers to the fixture, so it must not outlive the test.
    std::function<bool(const QString&)> allowed() const
    {
        return [this](const QString& path) { return state.showsImageAt(path); };
    }

    // Deletes the folder and its pictures when the fixture goes.
    QTemporaryDir dir;
    QString folder;
    TranscriptViewState state;
};

namespace {

// Clicks the centre unless told otherwise. QPoint(0, 0) counts as null too, so the top left corner
// itself can't be asked for; callers use (1, 1).
void clickAttachment(QWidget* widget, QPoint at = {})
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? QRect(QPoint(), widget->size()).center() : at);
}

} // namespace

TEST_F(Attachments, PicturesGoToTheGridOtherFilesToChips)
{
    const QString one = picture("one.png");
    const QString two = picture("two.png", Qt::darkGreen);
    const QString three = picture("three.png", Qt::darkRed);
    QTemporaryDir elsewhere;
    QImage(10, 10, QImage::Format_RGB32).save(elsewhere.path() + "/outside.png");
    // Pictures and files are mixed on purpose: grid and chips must each keep the message's order.
    // outside.png is marked as an image but lies in a folder that isn't allowed.
    HarnessMessageContent content {QStringLiteral("Look at these"),
                                   {attachment(one), attachment(folder + "/notes.txt", false), attachment(two),
                                    attachment(elsewhere.path() + "/outside.png"), attachment(three)}};
    HarnessMessageBubbleContent bubble(content, allowed());
    EXPECT_EQ(bubble.images().size(), 3u);
    ASSERT_EQ(bubble.fileChips().size(), 2) << "a picture outside the conversation's folders is shown as a file";
    EXPECT_EQ(bubble.fileChips()[0]->toolTip(), folder + "/notes.txt");
    EXPECT_EQ(bubble.fileChips()[1]->toolTip(), elsewhere.path() + "/outside.png");
    EXPECT_EQ(bubble.thumbnails()[1]->toolTip(), "Open two.png");
    EXPECT_EQ(bubble.thumbnails()[1]->accessibleName(), "Open image: two.png");

    // The bubble has no parent layout here, so it gets its own width and the height that goes with
    // it before the thumbnails' places are compared.
    bubble.resize(bubble.sizeHint().width(), bubble.heightForWidth(bubble.sizeHint().width()));
    bubble.show();
    QApplication::processEvents();
    EXPECT_LE(bubble.idealWidth(), 420);
    EXPECT_EQ(bubble.thumbnails()[2]->geometry().top(), bubble.thumbnails()[0]->geometry().top()) << "one row of three";

    clickAttachment(bubble.thumbnails()[2]);
    ASSERT_TRUE(bubble.lightbox());
    // three.png is the fifth attachment but the third picture, so its index is 2.
    EXPECT_EQ(bubble.lightbox()->index(), 2) << "pictures only are counted";
    EXPECT_EQ(bubble.lightbox()->title(), "three.png");
    EXPECT_EQ(bubble.lightbox()->position(), "3 / 3");
    QTest::keyClick(bubble.lightbox(), Qt::Key_Escape);
    // Lets the closing finish before the bubble is asked for its lightbox again.
    QApplication::processEvents();
    EXPECT_FALSE(bubble.lightbox());
}

TEST_F(Attachments, FivePicturesNeedTwoRows)
{
    HarnessMessageContent content;
    for (int n = 0; n < 5; ++n)
        content.attachments.push_back(attachment(picture(QStringLiteral("p%1.png").arg(n))));
    HarnessMessageBubbleContent bubble(content, allowed());
    // At 600 wide four thumbnails fit a row, so the fourth shares the first one's top and the
    // fifth starts a new row.
    bubble.resize(600, bubble.heightForWidth(600));
    bubble.show();
    QApplication::processEvents();
    EXPECT_EQ(bubble.thumbnails()[3]->geometry().top(), bubble.thumbnails()[0]->geometry().top());
    EXPECT_GT(bubble.thumbnails()[4]->geometry().top(), bubble.thumbnails()[0]->geometry().top());
    EXPECT_FALSE(bubble.textView()) << "no text: the grid comes first";
}

TEST_F(Attachments, LocalImageLoadsThroughTheCache)
{
    const QString path = picture("shot.png", Qt::darkCyan, {2000, 1000});
    HarnessLocalImage first(attachment(path), 240, false);
    EXPECT_EQ(first.state(), HarnessLocalImage::State::loading);
    first.resize(200, 100);
    first.show();
    ASSERT_TRUE(waitUntil([&] { return first.state() == HarnessLocalImage::State::picture; }));
    // The longer side is brought down to 240: 2000 by 1000 becomes 240 by 120.
    EXPECT_EQ(first.image()->size(), QSize(240, 120)) << "decoded at its thumbnail size";

    HarnessLocalImage again(attachment(path), 240, false);
    // Neither shown nor waited for: the constructor already takes the picture from the cache.
    EXPECT_EQ(again.state(), HarnessLocalImage::State::picture) << "a cached picture shows on the first frame";
    HarnessLocalImage large(attachment(path), 4096, true);
    EXPECT_EQ(large.state(), HarnessLocalImage::State::loading) << "each size is its own entry";
    large.show();
    ASSERT_TRUE(waitUntil([&] { return large.state() == HarnessLocalImage::State::picture; }));
    // 4096 is a limit, not a target, so a smaller picture keeps its size.
    EXPECT_EQ(large.image()->size(), QSize(2000, 1000));
    EXPECT_TRUE(HarnessPreviewCache::cached(QUrl::fromLocalFile(path), 240));
    EXPECT_TRUE(HarnessPreviewCache::cached(QUrl::fromLocalFile(path), 4096));
}

TEST_F(Attachments, MissingOrBrokenPicturesEndUnavailableAndAreNotCached)
{
    // This file exists but can't be decoded, while missing.png isn't there at all; both must end
    // in the same state.
    QFile broken(folder + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    for (const QString& path : {folder + "/missing.png", broken.fileName()}) {
        HarnessLocalImage view(attachment(path), 240, false);
        view.resize(120, 80);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.state() == HarnessLocalImage::State::unavailable; })) << path.toStdString();
    }
    // An attachment without an address has nothing to load and must also end unavailable instead
    // of loading for good.
    HarnessLocalImage nowhere(HarnessMessageAttachment {"x.png", std::nullopt, true}, 240, false);
    nowhere.show();
    ASSERT_TRUE(waitUntil([&] { return nowhere.state() == HarnessLocalImage::State::unavailable; }));
    EXPECT_FALSE(HarnessPreviewCache::cached(QUrl::fromLocalFile(broken.fileName()), 240)) << "failures are not kept";
    // A FIFO named as a picture is none, and holds no decoder while it is asked.
    const QString pipe = folder + "/pipe.png";
    // Opening a FIFO to read blocks until someone writes to it, so a load that simply opened the
    // path would hang its thread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(waitedOnFifo(pipe, [&] {
        const auto loaded = HarnessPreviewCache::load(QUrl::fromLocalFile(pipe), 240);
        ASSERT_TRUE(waitUntil([&] { return loaded.isFinished(); }, 120'000));
        // The load still finishes, with an empty result, rather than failing or staying open.
        EXPECT_FALSE(loaded.result());
    }));
}

TEST_F(Attachments, PreviewCacheIsBounded)
{
    // Five more than the cache holds, so c0 to c4 have to leave.
    for (int n = 0; n < HarnessPreviewCache::maxEntries + 5; ++n) {
        const QString path = picture(QStringLiteral("c%1.png").arg(n), Qt::gray, {20, 20});
        // One load each, in order, so the order of use is the order of loading.
        const auto loaded = HarnessPreviewCache::load(QUrl::fromLocalFile(path), 240);
        ASSERT_TRUE(waitUntil([&] { return loaded.isFinished(); }));
    }
    EXPECT_EQ(HarnessPreviewCache::count(), HarnessPreviewCache::maxEntries);
    EXPECT_FALSE(HarnessPreviewCache::cached(QUrl::fromLocalFile(folder + "/c0.png"), 240)) << "the oldest went first";
    // The last name follows from a limit of 100: 105 pictures, numbered 0 to 104. A new maxEntries
    // needs a new name here.
    EXPECT_TRUE(HarnessPreviewCache::cached(QUrl::fromLocalFile(folder + "/c104.png"), 240));
}

TEST_F(Attachments, LightboxPagesZoomsAndCloses)
{
    std::vector<HarnessMessageAttachment> images;
    for (const char* name : {"a.png", "b.png", "c.png"})
        images.push_back(attachment(picture(name)));
    int closed = 0;
    HarnessImageLightbox lightbox(images, 9, [&] { ++closed; });
    EXPECT_EQ(lightbox.index(), 2) << "an index past the end opens on the last picture";
    lightbox.resize(860, 620);
    lightbox.show();
    QApplication::processEvents();

    QTest::keyClick(&lightbox, Qt::Key_Right);
    EXPECT_EQ(lightbox.index(), 0) << "paging wraps";
    EXPECT_EQ(lightbox.position(), "1 / 3");
    QTest::keyClick(&lightbox, Qt::Key_Left);
    EXPECT_EQ(lightbox.index(), 2);

    EXPECT_EQ(lightbox.zoomText(), "100%");
    EXPECT_FALSE(lightbox.button("zoomOut")->isEnabled());
    // Each step adds 50 points: six of them go from 100% to 400%, the upper limit, where the
    // button turns off.
    for (int n = 0; n < 6; ++n)
        clickAttachment(lightbox.button("zoomIn"));
    EXPECT_EQ(lightbox.zoomText(), "400%");
    EXPECT_FALSE(lightbox.button("zoomIn")->isEnabled());
    clickAttachment(lightbox.button("zoomOut"));
    EXPECT_EQ(lightbox.zoomText(), "350%");
    clickAttachment(lightbox.button("fit"));
    EXPECT_EQ(lightbox.zoom(), 1);
    // Zooms in first, as otherwise the fit after the page turn would prove nothing.
    clickAttachment(lightbox.button("zoomIn"));
    lightbox.move(1);
    EXPECT_EQ(lightbox.zoom(), 1) << "a page turn fits the picture again";

    // The picture takes its clicks; the surface around it closes.
    ASSERT_TRUE(waitUntil([&] { return lightbox.picture()->state() == HarnessLocalImage::State::picture; }));
    HarnessLocalImage* shown = lightbox.picture();
    clickAttachment(shown);
    EXPECT_EQ(closed, 0);
    // The picture keeps its proportions inside its widget, so this corner is surface and not
    // picture.
    clickAttachment(shown, QPoint(1, 1));
    EXPECT_EQ(closed, 1);
    // Closing just calls back; the lightbox lives on here, so Escape is counted as a second close.
    QTest::keyClick(&lightbox, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);

    saveWidgetPictures(lightbox, QStringLiteral("transcript-lightbox"));
}

TEST_F(Attachments, LightboxWithOnePictureOrNone)
{
    int closed = 0;
    // A negative index is raised to the first picture. With one picture there is no position text
    // and no previous button.
    HarnessImageLightbox single({attachment(picture("only.png"))}, -4, [&] { ++closed; });
    EXPECT_EQ(single.index(), 0);
    EXPECT_TRUE(single.position().isEmpty());
    EXPECT_FALSE(single.button("previous"));
    // A page turn would set the zoom back to 1, so the 1.5 that stays shows that the arrow turned
    // no page.
    single.zoomIn();
    QTest::keyClick(&single, Qt::Key_Right);
    EXPECT_EQ(single.zoom(), 1.5) << "arrows do nothing with one picture";

    // An empty list is allowed: a title stands in, and the actions that need a file are off.
    HarnessImageLightbox none({}, 0, [&] { ++closed; });
    EXPECT_EQ(none.title(), "Image unavailable");
    EXPECT_FALSE(none.button("copy")->isEnabled());
    EXPECT_FALSE(none.button("reveal")->isEnabled());
}

TEST_F(Attachments, LightboxCopiesTheWholePictureFromItsFile)
{
    const QString path = picture("full.png", QColor(200, 40, 40), {1200, 900});
    HarnessImageLightbox lightbox({attachment(path)}, 0, [] {});
    // Emptied first, so the image waited for can only come from this copy.
    QApplication::clipboard()->clear();
    lightbox.copy();
    ASSERT_TRUE(waitUntil([&] { return !QApplication::clipboard()->image().isNull(); }));
    // The size is the file's, not that of the picture fitted into the lightbox.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1200, 900));
}
