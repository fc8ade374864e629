#pragma once

#include "app/Web/BrowserPageCalls.h"

#include <QByteArray>
#include <QImage>
#include <deque>
#include <optional>

class QWidget;

namespace mirovanti {

// Lets screenshots run one at a time across the app, in the order asked.
class BrowserScreenshotQueue {
public:
    // Runs `turn` once the caller holds the queue.
    void acquire(std::function<void()> turn);
    // Hands the queue to the next waiter.
    void release();

private:
    bool m_occupied = false;
    std::deque<std::function<void()>> m_waiting;
};

namespace BrowserBridge {

BrowserScreenshotQueue& screenshotQueue();
// The hidden 1440 × 900 window that a page in no window is shot in.
QWidget* offscreen();
// Where each picture goes: "<support>/agent/screenshots".
QString screenshotFolder();

// A picture of the tab's page in a file of its own (`path`), with
// `inline` a copy at most 1400 pixels on its longer edge as base64 `png`
// and its `bytes`; `error` when no picture could be had in time.
void screenshot(WebController* controller, bool inlined, Done<Json> done);
// PNG bytes of the image, scaled down to `maxEdge` on its longer edge,
// never up; none when it cannot be encoded.
std::optional<QByteArray> encodePNG(const QImage& image, std::optional<int> maxEdge = std::nullopt);

} // namespace BrowserBridge
} // namespace mirovanti
