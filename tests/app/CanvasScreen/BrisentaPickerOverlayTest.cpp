// The pick over the canvas: what answers it, what does not, and where the
// cards' pictures may come from.

#include "app/Views/Canvas/BrisentaPickerOverlay.h"
#include "app/Views/Canvas/CanvasButton.h"
#include "tests/app/CanvasScreen/CanvasScreenFixture.h"
#include "tests/support/StripedPage.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QBuffer>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QTextDocument>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Puts picks to a picker and checks how the overlay over a host widget shows and answers them. A
// pick goes in through the picker, the overlay draws its cards, and a click or key press travels
// back through the picker to a callback that appends the outcome to a shared list. The size of
// that list shows whether a pick was answered once, twice or not yet. Picture tests register their
// answers with a loopback server before presenting, because loading starts as soon as the cards
// are drawn.
class BrisentaPickerOverlayTest : public ::testing::Test {
protected:
    BrisentaPicker picker;
    QWidget host;
    // The host is its parent and deletes it. The picker is declared before the host, so it is
    // destroyed after it and outlives the overlay that refers to it.
    BrisentaPickerOverlay* overlay = new BrisentaPickerOverlay(picker, &host);
    // Outcomes in the order they arrived, over all picks of one test.
    std::vector<BrisentaPicker::Outcome> answers;

    void SetUp() override
    {
        host.resize(1100, 700);
        host.show();
        // Showing a window returns before it is on screen. A failed assertion here also keeps the
        // test body from running against a hidden host.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void present(std::vector<BrisentaPickOption> options, const QString& title = QStringLiteral("Which header?"))
    {
        picker.present(title, std::move(options), 600, [this](const BrisentaPicker::Outcome& outcome) {
            answers.push_back(outcome);
        });
    }
    // One option for each kind of note: a real one, an empty one and none at all. The last label
    // holds markup, to show that labels are escaped. None has a picture address.
    static std::vector<BrisentaPickOption> three()
    {
        return {{"a", "Bold", QStringLiteral("Large type"), std::nullopt},
                {"b", "Quiet", QString(), std::nullopt},
                {"c", "<b>Split</b>", std::nullopt, std::nullopt}};
    }
};

} // namespace

TEST_F(BrisentaPickerOverlayTest, NoPickNoLayer)
{
    EXPECT_FALSE(overlay->isVisible());
    present(three());
    ASSERT_TRUE(overlay->isVisible());
    // The layer covers the whole host, so clicks beside the panel reach it and not the widgets
    // below.
    EXPECT_EQ(overlay->geometry(), host.rect());
    EXPECT_EQ(overlay->title()->text(), "Which header?");
    EXPECT_EQ(overlay->title()->textFormat(), Qt::PlainText);
    ASSERT_EQ(overlay->cards().size(), 3);
    // Qt guesses whether a tooltip is rich text. Converting the plain text escapes its markup, so
    // the guess cannot turn a label into formatting.
    EXPECT_EQ(overlay->cards()[0]->toolTip(), Qt::convertFromPlainText("Large type"));
    EXPECT_EQ(overlay->cards()[1]->toolTip(), Qt::convertFromPlainText("Quiet")); // an empty note is no note
    EXPECT_EQ(overlay->cards()[2]->toolTip(), "<p>&lt;b&gt;Split&lt;/b&gt;</p>"); // shown as written
    EXPECT_EQ(overlay->cards()[0]->width(), 220);
    // An upper bound for the 1100 wide host; the exact width is checked with the narrow host in
    // the last test.
    EXPECT_LE(overlay->panel()->width(), 1040);
}

TEST_F(BrisentaPickerOverlayTest, TheBackdropAndEscapeDismissThePanelDoesNot)
{
    // With motion, so the layer fades out.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    // This setting belongs to the whole application, so the previous value is kept and put back
    // once the fade has been checked.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    present(three());
    // The click helper aims at the centre when it gets no point, so a point near the corner is
    // given to stay off the cards.
    click(overlay->panel(), Qt::LeftButton, QPoint(8, 8));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(overlay->isVisible());
    click(overlay, Qt::LeftButton, QPoint(10, 10));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], BrisentaPicker::Outcome::cancelled());
    // The answer does not wait for the animation: the pick is already cancelled while the layer is
    // still visible.
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents)); // no clicks while it fades
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, test::eventTimeoutMs));
    QApplication::setEffectEnabled(Qt::UI_General, effects);

    present(three());
    // The key goes straight to the overlay, so this checks its handling of Escape and not which
    // widget has the focus.
    QTest::keyClick(overlay, Qt::Key_Escape);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], BrisentaPicker::Outcome::cancelled());

    present(three());
    click(overlay->closeButton());
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], BrisentaPicker::Outcome::cancelled());
}

TEST_F(BrisentaPickerOverlayTest, ADoubleClickChoosesOnce)
{
    present(three());
    // The same pointer receives every event below, so the card has to survive the answer given by
    // the first click.
    BrisentaPickCard* quiet = overlay->cards()[1];
    // A double click as the platform delivers it: press, release, double-click press, release.
    click(quiet);
    QTest::mouseDClick(quiet, Qt::LeftButton, {}, quiet->rect().center());
    QTest::mouseRelease(quiet, Qt::LeftButton, {}, quiet->rect().center());
    // Runs whatever was queued, so that a late second answer would be counted too.
    QApplication::processEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], BrisentaPicker::Outcome::chose("b"));
    // The first click ended the pick, which leaves the later presses nothing to answer.
    EXPECT_FALSE(picker.request());
}

TEST_F(BrisentaPickerOverlayTest, ACardOfAReplacedPickDoesNothing)
{
    present(three(), QStringLiteral("First"));
    // A guarded pointer turns null when the card is deleted, so the test can tell a card that is
    // still alive from a dangling one.
    QPointer<BrisentaPickCard> old = overlay->cards()[0];
    present(three(), QStringLiteral("Second"));
    // Presenting the second pick answers the first at once, through the first pick's own callback.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], BrisentaPicker::Outcome::superseded());
    EXPECT_EQ(overlay->title()->text(), "Second");
    ASSERT_TRUE(old);
    // Both picks offer the id "a", so the id alone cannot show that this click is stale. If it
    // were passed on, the second pick would be answered with a choice made for the first.
    old->click(); // delivered to the card drawn for the first pick
    EXPECT_EQ(answers.size(), 1u);
    ASSERT_TRUE(picker.request());
    EXPECT_EQ(picker.request()->title, "Second");
    click(overlay->cards()[2]);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], BrisentaPicker::Outcome::chose("c"));
}

TEST_F(BrisentaPickerOverlayTest, OnlyHttpPicturesAreFetched)
{
    QTemporaryDir folder;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString file = folder.filePath("x.png");
    // The picture really exists and is readable, so the fallback below comes from refusing the
    // address and not from a missing file.
    ASSERT_TRUE(image.save(file));
    const struct {
        const char* address;
        bool fetched;
    } cases[] = {
        {"file:///x.png", false},
        {nullptr, false},
        {"not a url", false},
        {"data:image/png;base64,AAAA", false},
        {"ftp://example.com/x.png", false},
        {"http://127.0.0.1:1/x.png", true},
        {"https://example.com/x.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "none");
        // A null entry stands for an option without an address, which is different from one with
        // an empty address.
        const std::optional<QString> address = c.address ? std::optional(QString::fromLatin1(c.address)) : std::nullopt;
        EXPECT_EQ(BrisentaPickCard::imageAddress(address).has_value(), c.fetched);
    }
    present({{"a", "File", std::nullopt, QUrl::fromLocalFile(file).toString()}});
    BrisentaPickCard* card = overlay->cards().at(0);
    // A refused address gives the fallback right away, with no loading state in between.
    EXPECT_TRUE(card->showsFallback());
    EXPECT_FALSE(card->isLoading());
    EXPECT_TRUE(card->findChildren<QNetworkReply*>().isEmpty());
}

TEST_F(BrisentaPickerOverlayTest, PicturesLoadFromTheServiceWithinTheirLimit)
{
    IngestStandIn standIn;
    QImage image(440, 296, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    standIn.answers["GET /a.png"] = {200, png};
    // A valid PNG followed by as many filler bytes as the limit allows, so the total exceeds it by
    // the size of the PNG. The start alone could be decoded, so it is the size that must rule it
    // out.
    standIn.answers["GET /big.png"] = {200, png + QByteArray(BrisentaPickCard::maxImageBytes, 'x')};
    // The request succeeds but the body cannot be decoded, which must end in the fallback like a
    // failed load.
    standIn.answers["GET /junk.png"] = {200, "not a picture"};
    present({{"a", "Fine", std::nullopt, standIn.url("/a.png").toString()},
             {"b", "Big", std::nullopt, standIn.url("/big.png").toString()},
             {"c", "Junk", std::nullopt, standIn.url("/junk.png").toString()}});
    const QList<BrisentaPickCard*> cards = overlay->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards[0]->isLoading());
    // Loading has to end for the refused pictures as well, or this wait runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards[0]->isLoading() && !cards[1]->isLoading() && !cards[2]->isLoading(); },
                                15000));
    EXPECT_TRUE(cards[0]->hasImage());
    EXPECT_FALSE(cards[1]->hasImage());
    EXPECT_TRUE(cards[1]->showsFallback());
    EXPECT_TRUE(cards[2]->showsFallback());
    // Picture addresses come with the options, so no request may carry the account's
    // authorization.
    for (const auto& request : standIn.requests)
        EXPECT_TRUE(request.authorization.isEmpty());
}

TEST_F(BrisentaPickerOverlayTest, APictureFillsTheThumbnailFromItsTopLeftCorner)
{
    IngestStandIn standIn;
    // The two pages have opposite proportions, 4:1 and 1:4, so one overflows the thumbnail
    // sideways and the other downwards.
    standIn.answers["GET /wide.png"] = {200, test::stripedPagePng(QSize(1200, 300))};
    standIn.answers["GET /tall.png"] = {200, test::stripedPagePng(QSize(300, 1200))};
    present({{"wide", "Wide", std::nullopt, standIn.url("/wide.png").toString()},
             {"tall", "Tall", std::nullopt, standIn.url("/tall.png").toString()}});
    const QList<BrisentaPickCard*> cards = overlay->cards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards[0]->isLoading() && !cards[1]->isLoading(); }, 15000));
    ASSERT_TRUE(cards[0]->hasImage() && cards[1]->hasImage());
    const auto shownAt = [](BrisentaPickCard* card, QPoint at) {
        const QImage shown = card->grab().toImage();
        // The point is in widget coordinates but the grabbed image is in device pixels: at a ratio
        // of 2, (4, 100) is read at (8, 200).
        return shown.pixelColor(at * shown.devicePixelRatio());
    };
    // The wide one is cut on its right, not its left; the tall one at its foot, not its top.
    const QColor left = shownAt(cards[0], QPoint(4, 100));
    // Bounds rather than an exact colour leave room for the blending that scaling causes.
    EXPECT_TRUE(left.red() > 200 && left.green() < 80) << left.name().toStdString();
    const QColor top = shownAt(cards[1], QPoint(110, 4));
    EXPECT_TRUE(top.green() > 200 && top.red() < 80) << top.name().toStdString();
    saveWidgetPictures(host, QStringLiteral("canvas-pick-overlay-pages"));
}

TEST_F(BrisentaPickerOverlayTest, ManyCardsScrollInsideTheNarrowPanel)
{
    host.resize(700, 600);
    std::vector<BrisentaPickOption> options;
    for (int i = 0; i < 8; ++i)
        options.push_back({QString::number(i), QStringLiteral("Option %1").arg(i), std::nullopt, std::nullopt});
    present(options);
    // The panel keeps 64 pixels of the host's width free, which gives 636 here. Eight cards of 220
    // need 1760, so they cannot share one row, and they must not shrink to fit.
    EXPECT_EQ(overlay->panel()->width(), 700 - 64);
    EXPECT_EQ(overlay->cards()[0]->width(), 220);
}
