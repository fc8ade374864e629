// The pick overlay over a studio: present only while a question waits,
// answered by a card, cancelled by the backdrop, the dismiss button and
// Escape; its cards' pictures, from the design's folder and the web only,
// and the "photo" fallback; pictures.

#include "app/Design/DesignPickerOverlay.h"

#include "tests/support/StripedPage.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QBuffer>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHostAddress>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Encodes a plain picture whose top left quarter is darker: a factor of 160 divides the brightness
// by 1.6. The mark makes it visible in saved pictures which corner survived the crop.
QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), colour.darker(160));
    // Ends the painting before the image is encoded, as an image should not be read while a
    // painter is still active on it.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers every request with one status and body, and counts the connections.
struct TinyServer {
    QTcpServer server;
    // With the default status and an empty body a server answers every request as missing; a test
    // sets both fields for one that works.
    QByteArray status = "404 Not Found";
    QByteArray body;
    int connections = 0;

    TinyServer()
    {
        // No port is named, so the system picks a free one and several servers can run side by
        // side. They answer from the test's own event loop, so a test has to keep that loop
        // turning while it waits.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for more than one waiting connection, so the queue is emptied
            // each time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                // The socket is also the context object, so the handler goes away together with
                // it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes only after the written bytes have been sent, so the answer is not cut
                    // short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The path has to bring its own leading slash, as in "/a.png", because it directly follows the
    // port.
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
};

// The studio owns the button and the overlay as child widgets. Members are destroyed in reverse
// order, so the studio takes the overlay down before the picker the overlay refers to; the picker
// must stay declared above the studio.
struct DesignPickerOverlayTest : ::testing::Test {
    QTemporaryDir design;
    QTemporaryDir elsewhere;
    DesignPicker picker;
    QWidget studio;
    QPushButton* underneath = new QPushButton(QStringLiteral("Under"), &studio);
    DesignPickPictures pictures;
    DesignPickerOverlay* overlay = nullptr;
    std::vector<DesignPicker::Outcome> outcomes;

    void SetUp() override
    {
        // Only the design's folder is listed as a source of local pictures; the folder elsewhere
        // is left out for the tests that try to read from it.
        pictures.folders = {design.path()};
        studio.resize(900, 600);
        underneath->setGeometry(20, 20, 120, 30);
        // The overlay gets a function and not a copy, so a test may still change pictures after
        // SetUp and before it asks.
        overlay = new DesignPickerOverlay(picker, [this] { return pictures; }, &studio);
        studio.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
    }

    // Appends every outcome, so the tests can tell from the count that a question was answered
    // once and not twice.
    void ask(const std::vector<DesignPickOption>& options, const QString& title = QStringLiteral("Pick a hero"))
    {
        picker.present(title, options, 600, [this](DesignPicker::Outcome outcome) { outcomes.push_back(outcome); });
    }
    static std::vector<DesignPickOption> plainOptions(int count)
    {
        std::vector<DesignPickOption> options;
        for (int index = 0; index < count; ++index)
            options.push_back({QStringLiteral("o%1").arg(index), QStringLiteral("Option %1").arg(index), std::nullopt,
                               std::nullopt});
        return options;
    }
    QString writePicture(const QTemporaryDir& folder, const QString& name, QSize size, QColor colour)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(size, colour));
        return path;
    }
    // Settled means that loading ended, whether well or badly. The card's picture then tells
    // which.
    static bool settled(DesignPickCard* card) { return !card->isLoading(); }
};

} // namespace

TEST_F(DesignPickerOverlayTest, WithoutAQuestionNothingShowsAndClicksReachTheStudio)
{
    EXPECT_FALSE(overlay->isVisible());
    // The button covers x from 20 to 139 and y from 20 to 49, so this point is on it and shows
    // what a click there would reach.
    EXPECT_EQ(studio.childAt(QPoint(40, 30)), underneath);
    QSignalSpy clicked(underneath, &QPushButton::clicked);
    QTest::mouseClick(underneath, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);

    ask(plainOptions(2));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), studio.rect());
    // The same point now belongs to the overlay, which covers the whole studio.
    EXPECT_NE(studio.childAt(QPoint(40, 30)), underneath);
    EXPECT_EQ(overlay->titleLabel()->text(), QStringLiteral("Pick a hero"));
    EXPECT_EQ(overlay->waitingLabel()->text(),
              QStringLiteral("The agent is waiting on you to pick one before it carries on."));
    EXPECT_EQ(overlay->dismissButton()->toolTip(), QStringLiteral("Dismiss without choosing"));
    EXPECT_EQ(overlay->dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
    ASSERT_EQ(overlay->cards().size(), 2u);

    // Answered: it goes and lets clicks through again.
    QTest::mouseClick(overlay->cards()[1], Qt::LeftButton);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], DesignPicker::Outcome::chose(QStringLiteral("o1")));
    EXPECT_EQ(picker.request(), std::nullopt);
    // Clicks pass through as soon as the answer is given, although the overlay may stay visible
    // for a while. That is why its disappearance is waited for below and this is not.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), 5000);
    EXPECT_EQ(studio.childAt(QPoint(40, 30)), underneath);
}

TEST_F(DesignPickerOverlayTest, TheBackdropDismissAndEscapeCancelButThePanelDoesNot)
{
    using Kind = DesignPicker::Outcome::Kind;
    // Three ways out: a click near the corner, outside the panel; the dismiss button; and Escape.
    // Each runs against a fresh question, as the first cancel uses up the one before it.
    const std::function<void()> cancels[] = {
        [&] { QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5)); },
        [&] { QTest::mouseClick(overlay->dismissButton(), Qt::LeftButton); },
        [&] { QTest::keyClick(overlay, Qt::Key_Escape); },
    };
    for (size_t index = 0; index < std::size(cancels); ++index) {
        outcomes.clear();
        ask(plainOptions(3));
        // The overlay of the previous round may still be on its way out, so the test waits until
        // it is shown and takes the mouse again before clicking.
        QTRY_VERIFY(overlay->isVisible() && !overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Between the cards and on the header: nothing.
        QWidget* panel = overlay->panel();
        // The panel has to swallow these clicks. A mouse event a child widget ignores goes on to
        // its parent, and there it would count as a click on the backdrop and cancel the question.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 6));
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 4, panel->height() - 4));
        EXPECT_TRUE(outcomes.empty()) << index;
        cancels[index]();
        ASSERT_EQ(outcomes.size(), 1u) << index;
        EXPECT_EQ(outcomes[0].kind, Kind::cancelled) << index;
    }
}

TEST_F(DesignPickerOverlayTest, ManyCardsScrollInsideAPanelOfAtMost1040)
{
    // Wide enough that the panel is held back by its own limit and not by the studio's edges.
    studio.resize(1500, 700);
    ask(plainOptions(9));
    ASSERT_EQ(overlay->cards().size(), 9u);
    EXPECT_LE(overlay->panel()->width(), DesignPickerOverlay::panelWidthLimit);
    EXPECT_GE(overlay->panel()->width(), 1000);
    QScrollBar* bar = overlay->cardScroller()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The bar stays hidden though there is more to see, so the cards must be reachable by other
    // means, such as the wheel below.
    EXPECT_FALSE(bar->isVisible());
    // A plain vertical wheel turn of two notches, at 120 units each. It has to move the cards
    // sideways, since many mice have no horizontal wheel.
    QWheelEvent wheel(QPointF(50, 50), overlay->cardScroller()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(overlay->cardScroller()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);

    // A narrow studio keeps the panel off its edges.
    studio.resize(600, 500);
    // A margin of 24 on both sides leaves at most 600 - 48 = 552 pixels for the panel.
    EXPECT_LE(overlay->panel()->width(), 600 - 2 * 24);
    EXPECT_GE(overlay->panel()->x(), 24);
}

TEST_F(DesignPickerOverlayTest, ACardShowsItsLabelItsNoteAndATooltip)
{
    // The second option's note is present but empty. It is treated like no note at all: the
    // tooltip falls back to the label, and the card stays shorter than the one with a real note.
    ask({{QStringLiteral("a"), QStringLiteral("Bold"), QStringLiteral("Big type, loud colour"), std::nullopt},
         {QStringLiteral("b"), QStringLiteral("Quiet"), QString(), std::nullopt}});
    ASSERT_EQ(overlay->cards().size(), 2u);
    EXPECT_EQ(overlay->cards()[0]->toolTip(), QStringLiteral("Big type, loud colour"));
    EXPECT_EQ(overlay->cards()[1]->toolTip(), QStringLiteral("Quiet"));
    EXPECT_EQ(overlay->cards()[0]->width(), DesignPickCard::cardWidth);
    // The note adds lines under the label.
    EXPECT_GT(overlay->cards()[0]->height(), overlay->cards()[1]->height());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(overlay->cards()[0], &enter);
    EXPECT_TRUE(overlay->cards()[0]->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(overlay->cards()[0], &leave);
    EXPECT_FALSE(overlay->cards()[0]->isHovering());
    // A newer question replaces the cards in place.
    ask(plainOptions(1), QStringLiteral("Another"));
    EXPECT_EQ(overlay->titleLabel()->text(), QStringLiteral("Another"));
    EXPECT_EQ(overlay->cards().size(), 1u);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(DesignPickerOverlayTest, PicturesComeOnlyFromTheDesignAndTheWebElseThePhotoFallback)
{
    // Two servers keep the counts apart: one that fails with 404 and one that delivers a picture.
    TinyServer failing;
    TinyServer serving;
    serving.status = "200 OK";
    serving.body = pngBytes(QSize(300, 900), Qt::darkCyan);
    const QString inside = writePicture(design, QStringLiteral(".shots/home@1200.png"), QSize(1200, 800), Qt::red);
    // A valid picture, so only its place outside the design folder can be the reason it is not
    // shown.
    const QString outside = writePicture(elsewhere, QStringLiteral("secret.png"), QSize(100, 100), Qt::blue);
    QFile notImage(design.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
    notImage.write("not a picture");
    notImage.close();
    // A link inside the design that points out of it.
    ASSERT_TRUE(QFile::link(outside, design.filePath(QStringLiteral("link.png"))));
    // A FIFO no one writes to: the card must not wait in its open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(design.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);

    const auto option = [](const char* id, std::optional<QUrl> image) {
        return DesignPickOption {QString::fromUtf8(id), QString::fromUtf8(id), std::nullopt, image};
    };
    ask({option("inside", QUrl::fromLocalFile(inside)), option("outside", QUrl::fromLocalFile(outside)),
         option("link", QUrl::fromLocalFile(design.filePath(QStringLiteral("link.png")))),
         option("missing", QUrl::fromLocalFile(design.filePath(QStringLiteral("gone.png")))),
         option("notImage", QUrl::fromLocalFile(notImage.fileName())), option("web", serving.url("/a.png")),
         option("webFails", failing.url("/b.png")), option("ftp", QUrl(QStringLiteral("ftp://example.com/a.png"))),
         option("none", std::nullopt), option("fifo", QUrl::fromLocalFile(design.filePath(QStringLiteral("pipe.png"))))});
    const std::vector<DesignPickCard*>& cards = overlay->cards();
    ASSERT_EQ(cards.size(), 10u);
    // Waiting keeps the event loop running, which both servers need in order to answer. A card
    // stuck on the FIFO would show up here by its id.
    for (DesignPickCard* card : cards)
        EXPECT_TRUE(waitUntil([card] { return settled(card); })) << card->option().id.toStdString();
    // Looks a card up by its option's id and reports whether a picture arrived; the fallback
    // leaves picture() null.
    const auto shows = [&](const char* id) {
        for (DesignPickCard* card : cards)
            if (card->option().id == QLatin1String(id))
                return !card->picture().isNull();
        return false;
    };
    EXPECT_TRUE(shows("inside"));
    EXPECT_TRUE(shows("web"));
    for (const char* id : {"outside", "link", "missing", "notImage", "webFails", "ftp", "none", "fifo"})
        EXPECT_FALSE(shows(id)) << id;
    // The request did go out, once. The missing picture is thus due to the 404 and not to the
    // address being refused, and it was not tried again.
    EXPECT_EQ(failing.connections, 1);
    // Filled and cropped to the box, never letterboxed.
    const QImage& picture = cards[0]->picture();
    // Dividing by the device pixel ratio turns stored pixels into logical ones, so the check holds
    // on high-density screens too.
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(DesignPickCard::cardWidth, DesignPickCard::thumbnailHeight));
}

TEST(DesignPickCardTest, APictureFillsTheBoxFromItsTopLeftCorner)
{
    // The picture is scaled until it covers the box, and the excess is cut off. At 1200 by 300 it
    // is far wider than the box, so filling the height pushes the right part out: x=2 still sees
    // the red left edge, while x=217 sees the white middle. At 300 by 1200 the same happens
    // downwards, with the green top kept. At 1200 by 808 the shape fits and nothing is cut at the
    // left.
    const struct {
        QSize picture;
        QPoint probe;
        QColor expected;
    } cases[] = {
        // A short wide page: cut on the right, its left edge kept.
        {{1200, 300}, {2, 100}, Qt::red},
        {{1200, 300}, {217, 100}, Qt::white},
        // A tall page: cut at its foot, its top kept.
        {{300, 1200}, {110, 2}, Qt::green},
        {{300, 1200}, {110, 145}, Qt::white},
        // As wide as the box is: the whole width shown.
        {{1200, 808}, {2, 100}, Qt::red},
    };
    // Probes are given in logical pixels and multiplied by the ratio, so {2, 100} is read at {4,
    // 200} when the ratio is 2.
    for (const qreal ratio : {1.0, 2.0})
        for (const auto& c : cases) {
            const QImage picture = DesignPickCard::decode(test::stripedPagePng(c.picture), ratio);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size() / ratio, QSize(DesignPickCard::cardWidth, DesignPickCard::thumbnailHeight));
            const QColor shown = picture.pixelColor(c.probe * ratio);
            // Adds up the differences of the three channels. A total below 60 allows for blending
            // from the scaling, yet cannot confuse the colours: red and white are 510 apart.
            EXPECT_LT(std::abs(shown.red() - c.expected.red()) + std::abs(shown.green() - c.expected.green())
                          + std::abs(shown.blue() - c.expected.blue()),
                      60)
                << c.picture.width() << "x" << c.picture.height() << " at " << c.probe.x() << "," << c.probe.y()
                << " ×" << ratio << ": " << shown.name().toStdString();
        }
}

TEST_F(DesignPickerOverlayTest, AServerDesignFetchesNoLoopbackOrPrivateAddress)
{
    TinyServer serving;
    serving.status = "200 OK";
    serving.body = pngBytes(QSize(100, 100), Qt::green);
    // Takes effect for the question asked next, because the overlay fetches the settings through
    // the fixture's function.
    pictures.publicWebOnly = true;
    ask({{QStringLiteral("local"), QStringLiteral("Local"), std::nullopt, serving.url("/a.png")},
         {QStringLiteral("private"), QStringLiteral("Private"), std::nullopt,
          QUrl(QStringLiteral("http://10.1.2.3:9/a.png"))}});
    // A refused address must end the loading as well, or the card would wait forever instead of
    // showing the fallback.
    for (DesignPickCard* card : overlay->cards()) {
        EXPECT_TRUE(waitUntil([card] { return settled(card); }));
        EXPECT_TRUE(card->picture().isNull());
    }
    // The server would have delivered a picture, so zero connections shows that the address is
    // refused before anything is sent.
    EXPECT_EQ(serving.connections, 0);

    const struct {
        const char* address;
        bool isPrivate;
    } cases[] = {{"127.0.0.1", true},   {"10.0.0.8", true},  {"172.20.1.1", true},    {"192.168.1.1", true},
                 {"169.254.3.3", true}, {"100.64.0.1", true}, {"0.0.0.0", true},       {"::1", true},
                 {"fe80::1", true},     {"fd00::5", true},    {"::ffff:10.0.0.1", true}, {"8.8.8.8", false},
                 {"172.32.0.1", false}, {"2001:4860::8888", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DesignPickCard::isPrivateAddress(QHostAddress(QString::fromLatin1(c.address))), c.isPrivate)
            << c.address;
}

TEST_F(DesignPickerOverlayTest, Pictures)
{
    studio.resize(1180, 640);
    const QColor colours[] = {QColor(236, 72, 153), QColor(52, 211, 153), QColor(59, 130, 246), QColor(245, 158, 11)};
    const char* labels[] = {"Bold gradient", "Calm and airy", "Editorial grid", "Playful shapes"};
    // The empty second note is passed on as no note below, so the row of cards shows both heights.
    const char* notes[] = {"Big type over a pink-to-orange sweep, with a floating product shot.", "", 
                           "Serif headlines, thin rules and a strict twelve-column rhythm for long reads.",
                           "Rounded blobs that drift on scroll."};
    std::vector<DesignPickOption> options;
    for (int index = 0; index < 4; ++index) {
        const QString path = writePicture(design, QStringLiteral(".shots/o%1@1200.png").arg(index),
                                          QSize(1200, 780), colours[index]);
        // The last option gets no picture although its file was written, so the saved image
        // includes the fallback next to three real pictures.
        options.push_back({QStringLiteral("o%1").arg(index), QString::fromUtf8(labels[index]),
                           *notes[index] ? std::optional(QString::fromUtf8(notes[index])) : std::nullopt,
                           index == 3 ? std::nullopt : std::optional(QUrl::fromLocalFile(path))});
    }
    ask(options, QStringLiteral("Which direction for the landing page?"));
    for (DesignPickCard* card : overlay->cards())
        ASSERT_TRUE(waitUntil([card] { return settled(card); }));
    // Waits until the fade-in is over, either because the effect was removed or because it is
    // fully opaque. A picture taken earlier would show the overlay half transparent and differ
    // from run to run.
    QTRY_VERIFY(!overlay->graphicsEffect() || qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect())->opacity() >= 1.0);
    saveWidgetPictures(studio, QStringLiteral("design-pick-overlay"));
}
