#pragma once

// Whether a sheet shows as the app's sheets do: a card inside its window,
// over the window's dimmed content, with the keys going to the card.

#include "app/Widgets/SettingsModal.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace mirovanti::test {

// `before` is the window as it looked before the sheet came.
inline ::testing::AssertionResult showsAsCardIn(const QWidget& sheet, QWidget& window, const QImage& before)
{
    if (sheet.isWindow())
        return ::testing::AssertionFailure() << "a window of its own";
    if (sheet.window() != &window)
        return ::testing::AssertionFailure() << "inside another window";
    const auto* surface = dynamic_cast<const SettingsModalSurface*>(sheet.parentWidget());
    if (!surface || !surface->isVisible() || surface->geometry() != window.rect())
        return ::testing::AssertionFailure() << "no surface over the whole window";
    if (!window.rect().adjusted(24, 24, -24, -24).contains(sheet.geometry()))
        return ::testing::AssertionFailure() << "the card reaches the window's edge";
    if (!window.focusWidget() || !sheet.isAncestorOf(window.focusWidget()))
        return ::testing::AssertionFailure() << "the focus is outside the card";
    // Beside the card, in the window's corner, the window shows darker than it did.
    const QImage after = window.grab().toImage();
    const QPoint corner(4, window.height() - 4);
    const qreal ratio = after.devicePixelRatio();
    const QColor was = before.pixelColor(corner * before.devicePixelRatio());
    const QColor now = after.pixelColor(corner * ratio);
    if (now.lightness() >= was.lightness())
        return ::testing::AssertionFailure()
            << "the window is not dimmed: " << was.lightness() << " then " << now.lightness();
    return ::testing::AssertionSuccess();
}

// What can show over a window: its surfaces still on screen.
inline int shownSurfaces(const QWidget& window)
{
    int shown = 0;
    for (const QWidget* child : window.findChildren<QWidget*>())
        if (dynamic_cast<const SettingsModalSurface*>(child) && child->isVisible())
            ++shown;
    return shown;
}

} // namespace mirovanti::test
