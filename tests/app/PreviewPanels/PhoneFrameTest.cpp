// The drawn phone: the device table's lookup, the ink that stands out from a
// tint, the screen's content area with and without the bars, lengths at half
// scale, and the clock, which shows the time now and ticks only while shown.

#include "app/Phone/PhoneFrame.h"
#include "app/Views/PhonePanel/PhoneFrameView.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QLocale>
#include <QTime>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(PhoneFrameDrawing, NamedFindsAnIdElseTheFirstDevice)
{
    EXPECT_EQ(PhoneDevice::named(QString()).id, QStringLiteral("iphone-17-pro"));
    // The lookup compares ids, so "iPhone 16", a device's display name, finds nothing. It gets the
    // first device, just as an empty or unknown text does, and the caller never has to handle a
    // missing one.
    for (const char* id : {"", "iPhone 16", "x"})
        EXPECT_EQ(PhoneDevice::named(QString::fromUtf8(id)).id, QStringLiteral("iphone-17-pro")) << id;
    EXPECT_EQ(PhoneDevice::named(QStringLiteral("iphone-13")).name, QStringLiteral("iPhone 13"));
}

TEST(PhoneFrameDrawing, InkIsBlackOnLightColoursAndWhiteOnDarkOnes)
{
    // Red and green each have one full channel, yet red takes white ink and green black, so the
    // channels can't count equally. Half grey still falls on the white side, and an invalid colour
    // gets white too.
    const struct {
        QColor tint;
        QColor ink;
    } cases[] = {
        {Qt::white, Qt::black},
        {Qt::black, Qt::white},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), Qt::white},
        {QColor(255, 0, 0), Qt::white},
        {QColor(0, 255, 0), Qt::black},
        {QColor(), Qt::white},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneFrame::ink(c.tint), c.ink) << c.tint.name().toStdString();
}

TEST(PhoneFrameDrawing, TheContentAreaIsTheScreenLessTheBars)
{
    // The bars take 874 - 778 = 96 points of the iPhone 17 Pro's height but 667 - 647 = 20 of the
    // iPhone SE's. Half scale halves what is left, so 402 by 778 becomes 201 by 389.
    const auto content = [](const char* id, bool chrome, double scale = 1) {
        return PhoneFrame::contentRect({PhoneDevice::named(QString::fromUtf8(id)), scale, chrome}).size();
    };
    EXPECT_EQ(content("iphone-17-pro", true), QSizeF(402, 778));
    EXPECT_EQ(content("iphone-17-pro", false), QSizeF(402, 874));
    EXPECT_EQ(content("iphone-se", true), QSizeF(375, 647));
    EXPECT_EQ(content("iphone-17-pro", true, 0.5), QSizeF(201, 389));
    const PhoneDevice& pro = PhoneDevice::named(QStringLiteral("iphone-17-pro"));
    EXPECT_EQ(PhoneFrame::frameSize(pro, 0.5), PhoneFrame::frameSize(pro, 1) / 2);
    EXPECT_EQ(PhoneFrame::borderWidth(1), 1.0);
    EXPECT_EQ(PhoneFrame::borderWidth(0.5), 0.5);
    EXPECT_EQ(PhoneFrame::borderWidth(0.25), 0.5) << "never thinner than half a point";
}

TEST(PhoneFrameDrawing, TheClockShowsTheTimeNowAndTicksOnlyWhileShown)
{
    // The minute can turn between these calls, so the clock's text may match the time read before
    // it or the one read after it.
    const QString before = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    const QString shown = PhoneFrame::clockText();
    const QString after = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    EXPECT_TRUE(shown == before || shown == after) << shown.toStdString();
    EXPECT_NE(shown, QStringLiteral("9:41"));

    PhoneFrameView frame(new QLabel);
    EXPECT_FALSE(frame.clock().isActive());
    // Showing starts the timer and hiding stops it. With 30000 ms between ticks, the minute on
    // display lags the real one by about half a minute at most.
    frame.show();
    EXPECT_TRUE(frame.clock().isActive());
    EXPECT_EQ(frame.clock().interval(), 30000);
    frame.hide();
    EXPECT_FALSE(frame.clock().isActive());
}

TEST(PhoneFrameDrawing, PicturesOfThePhonesWithTheirBars)
{
    for (const char* id : {"iphone-17-pro", "iphone-13", "iphone-se"}) {
        for (const auto& [tint, name] : {std::pair {QColor(Qt::white), "light"}, {QColor(24, 28, 36), "dark"}}) {
            auto* page = new QLabel(QStringLiteral("Page"));
            page->setAlignment(Qt::AlignCenter);
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, tint);
            palette.setColor(QPalette::WindowText, PhoneFrame::ink(tint));
            page->setPalette(palette);
            PhoneFrameView frame(page);
            // The look is set before the size hint is read, so that the frame is sized for this
            // device at 0.6 scale.
            frame.setLook({PhoneDevice::named(QString::fromUtf8(id)), 0.6, true, tint, tint});
            frame.resize(frame.sizeHint());
            EXPECT_FALSE(test::saveWidgetPicture(frame, QStringLiteral("phone-frame-%1-%2").arg(QString::fromUtf8(id),
                                                                                           QString::fromUtf8(name)))
                             .isEmpty());
        }
    }
}

} // namespace
