// What the wheel's controller works out without a window: where its panel
// goes, which sections its ring holds, how bubbles share their slots, and
// its log of refused openings.

#include "app/SectionWheel/SectionWheelController.h"
#include "app/SectionWheel/WheelLog.h"
#include "app/System/AppLauncher.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QtConcurrent>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;

// Checks the controller's static calculations on plain values, then the log on disk. The panel
// frame, the ring's sections and the bubble counts come from their arguments alone and need no
// open wheel. The log tests share the one path that WheelLog gives, so each removes what is there
// before it begins. Trimming is reached through the shared controller, whose install cuts a log
// that has grown too long.
TEST(SectionWheelControllerTest, ThePanelCentresOnTheWindowAndStaysInsideTheVisibleArea)
{
    const QRectF visible(0, 25, 1920, 1055);
    struct Case {
        const char* name;
        std::optional<QRectF> host;
        QPointF centre;
    };
    // The panel is 758 wide, yet its centre may come within 189.5 of an edge, a quarter of that
    // width, so its outer part can hang over. The top left window has its centre at (100, 100) and
    // is pushed in to that limit; the bottom edge is 25 + 1055 = 1080.
    const Case cases[] = {
        { "no window: the visible area's centre", std::nullopt, QPointF(960, 552.5) },
        { "a window in the middle", QRectF(400, 300, 800, 600), QPointF(800, 600) },
        { "a window in the top left corner", QRectF(0, 25, 200, 150), QPointF(189.5, 25 + 189.5) },
        { "a window in the bottom right corner", QRectF(1800, 1000, 120, 80), QPointF(1920 - 189.5, 1080 - 189.5) },
    };
    for (const Case& c : cases) {
        const QRectF frame = SectionWheelController::frame(visible, c.host);
        EXPECT_EQ(frame.size(), QSizeF(758, 758)) << c.name;
        // The origin is rounded to a whole number, which can move the centre by half a point:
        // 189.5 - 379 = -189.5 becomes -190, and the centre 189.
        EXPECT_NEAR(frame.center().x(), c.centre.x(), 0.51) << c.name;
        EXPECT_NEAR(frame.center().y(), c.centre.y(), 0.51) << c.name;
        EXPECT_EQ(frame.x(), std::round(frame.x())) << c.name;
    }
    // A screen too short for the inset: the top edge wins (the origin -189.5 rounds away from zero).
    const QRectF shortScreen(0, 0, 1000, 300);
    // With a height of 300 the limits cross: at least 189.5 from the top, at most 110.5 from the
    // bottom.
    EXPECT_DOUBLE_EQ(SectionWheelController::frame(shortScreen, std::nullopt).center().y(), 189);
}

TEST(SectionWheelControllerTest, TheRingHoldsTheLaunchersSectionsWithoutStorage)
{
    const AppSection mail = AppSection::webApp(QUuid::createUuid());
    // The last argument turns the web sections on. While it is false, mail is left out although it
    // is passed in.
    EXPECT_EQ(SectionWheelController::ringSections(AppLauncher::sections({ mail }, {}, false)),
        std::vector { AppSection::work() });
    EXPECT_EQ(SectionWheelController::ringSections(AppLauncher::sections({ mail }, {}, true)),
        (std::vector { AppSection::work(), AppSection::browser(), mail }));
}

TEST(SectionWheelControllerTest, ItemsTheSlotsCannotHoldGoToTheOverflowBubble)
{
    using Counts = SectionWheelController::BubbleCounts;
    struct Case {
        int projects;
        int slots;
        bool canCreate;
        Counts counts;
    };
    // The create bubble takes a slot first, and the overflow bubble another if the projects still
    // do not fit: 10 in 7 leaves 7 - 1 - 1 = 5 shown and 5 over. Three in four fit exactly and
    // need no overflow. Without slots there is no overflow bubble either, even with four projects
    // waiting.
    const Case cases[] = {
        { 10, 7, true, { 5, 5 } },
        { 3, 4, true, { 3, std::nullopt } },
        { 3, 3, true, { 1, 2 } },
        { 7, 7, false, { 7, std::nullopt } },
        { 8, 7, false, { 6, 2 } },
        { 4, 0, true, { 0, std::nullopt } },
        { 0, 1, true, { 0, std::nullopt } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionWheelController::bubbleCounts(c.projects, c.slots, c.canCreate), c.counts)
            << c.projects << " in " << c.slots << (c.canCreate ? " with create" : "");
}

TEST(SectionWheelControllerTest, TheLogKeepsItsNewestQuarterMebibyteOnTheNextStart)
{
    QFile::remove(WheelLog::path());
    WheelLog::write("open refused: app not active", QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    {
        QFile file(WheelLog::path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "2024-05-01T09:30:00Z open refused: app not active\n");
    }
    {
        QFile file(WheelLog::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 1023 lines of 1024 bytes plus the 16 of the last line stay just under a mebibyte, about
        // four times what is kept.
        QByteArray line(1023, 'x');
        line += '\n';
        for (int i = 0; i < 1023; ++i)
            file.write(line);
        file.write("the newest line\n");
    }
    ASSERT_GE(QFile(WheelLog::path()).size(), 1024 * 1024 - 1024);
    SectionWheelController::shared().install();
    SectionWheelController::shared().uninstall();
    QFile file(WheelLog::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    // The cut goes by bytes and not by lines: 255 whole lines and the last one fit, after the
    // final 1008 bytes of a line cut in two.
    EXPECT_EQ(kept.size(), 256 * 1024);
    EXPECT_TRUE(kept.endsWith("the newest line\n"));
}

TEST(SectionWheelControllerTest, AFIFOInPlaceOfTheLogLosesTheLineAndHoldsNoWriter)
{
    QFile::remove(WheelLog::path());
    const QByteArray fifo = QFile::encodeName(WheelLog::path());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader, and there is none. On another thread
    // such a wait shows as a timeout instead of hanging the test.
    const QFuture<void> written = QtConcurrent::run([] { WheelLog::write("opened", QDateTime::currentDateTimeUtc()); });
    const bool answered = test::waitUntil([&] { return written.isFinished(); });
    if (!answered) { // lets the writer go on, so the test ends
        // Opening to read without blocking succeeds at once and releases a writer that waits in
        // open. It stays open until the writer is done, as writing to a pipe with no reader fails.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        test::waitUntil([&] { return written.isFinished(); });
        ::close(reader);
    }
    EXPECT_TRUE(answered);
    ASSERT_EQ(::unlink(fifo.constData()), 0);
}
