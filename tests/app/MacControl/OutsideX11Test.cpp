// Under a platform without X11 (the tests' offscreen one), input and screen
// capture refuse with their sentences, before anything else is checked.
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"

#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Turns the outcome of an operation into text that can be compared: the message of the MacError it
// throws, or a fixed marker when it returns normally, so a call that was let through shows up as a
// mismatch.
QString outsideX11Refusal(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const MacError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

TEST(OutsideX11, InputIsRefused)
{
    // Stops the test on another platform, where the calls below could send real input.
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    const QString refusal = QStringLiteral("Input can't be sent outside an X11 session.");
    EXPECT_EQ(outsideX11Refusal([] { MacControl::click(10, 10, 1); }), refusal);
    EXPECT_EQ(outsideX11Refusal([] { MacControl::type(QStringLiteral("hello")); }), refusal);
    EXPECT_EQ(outsideX11Refusal([] { MacControl::pressKey(QStringLiteral("hyper+a")); }), refusal);
    EXPECT_EQ(outsideX11Refusal([] { MacControl::scroll(0, -3); }), refusal);
}

TEST(OutsideX11, TheScreenIsNotCaptured)
{
    QFuture<QString> shot = MacControl::screenshot();
    // No event loop is turned in between, so the refusal has to be in the future when screenshot()
    // returns.
    ASSERT_TRUE(shot.isFinished());
    // result() rethrows the exception kept in the future, which is how it reaches the helper.
    EXPECT_EQ(outsideX11Refusal([&] { shot.result(); }), "The screen can't be captured outside an X11 session.");
}

TEST(OutsideX11, ScreenRecordingIsNotGranted)
{
    EXPECT_FALSE(MacControl::permissions().screenRecording);
}

struct ChunkCase {
    QString text;
    QStringList pieces;
};

TEST(TypedPieces, AreAtMostTwentyCharacters)
{
    const QString fortyFive = QString(44, QLatin1Char('a')) + QStringLiteral("😀");
    // An empty text still gives one empty piece, and exactly 20 letters give no empty tail. In the
    // last case 19 letters plus "e" and its accent are 21 code units but 20 characters.
    const ChunkCase cases[] = {
        { fortyFive, { QString(20, QLatin1Char('a')), QString(20, QLatin1Char('a')), QStringLiteral("aaaa😀") } },
        { QString(), { QString() } },
        { QString(20, QLatin1Char('b')), { QString(20, QLatin1Char('b')) } },
        // A letter with its combining accent is one character.
        { QString(19, QLatin1Char('c')) + QStringLiteral("e\u0301x"),
          { QString(19, QLatin1Char('c')) + QStringLiteral("e\u0301"), QStringLiteral("x") } },
    };
    for (const ChunkCase& c : cases)
        EXPECT_EQ(MacControl::chunked(c.text, 20), c.pieces) << c.text.toStdString();
}

} // namespace
