/*
 * Takes a picture of a page's view, writes it as a PNG file and answers with the path, on request
 * with a smaller base64 copy. A request waits for its turn in the app-wide queue and holds it
 * until `finish` releases it, on failure as well. A view without a parent is put into the shared
 * hidden window, shot after its first frame and detached again. The page deadline can end a
 * request early, and a gate shared with the picture building then keeps a late shot from writing a
 * file.
 */
#include "app/Web/BrowserScreenshot.h"

#include "app/Web/WebController.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QWebEngineView>
#include <cmath>

namespace mirovanti {

// With the queue free the turn runs inside this call, otherwise from a later `release`. A turn has
// to lead to exactly one `release`: without it the waiters stay stuck, and a second one would let
// two shots overlap.
void BrowserScreenshotQueue::acquire(std::function<void()> turn)
{
    if (m_occupied) {
        m_waiting.push_back(std::move(turn));
        return;
    }
    m_occupied = true;
    turn();
}

// With a waiter left, `m_occupied` stays true through the handover, so an `acquire` made while
// `next` runs lines up behind the others.
void BrowserScreenshotQueue::release()
{
    if (m_waiting.empty()) {
        m_occupied = false;
        return;
    }
    // Taken out of the deque before it runs, because a turn that fails at once calls `release`
    // again from inside `next()` and must find the following waiter at the front.
    std::function<void()> next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next();
}

namespace BrowserBridge {

namespace {

constexpr int inlineEdge = 1400;
constexpr int attachPauseMs = 120;
constexpr int framePollMs = 20;
constexpr int frameWaitMs = 2000;

// A view shown just now draws its first frame when its renderer gets to it,
// which on a busy machine is later than the pause (a blank picture was taken
// for the page): the page's second animation frame after showing says a frame
// is there to take. A page that does not answer is shot after two seconds all
// the same, and the page deadline speaks for it as before.
void afterFirstFrame(const QPointer<WebController>& page, std::function<void()> next)
{
    // Shared by the timeout and the poll, so that whichever calls `go` first runs `next` and the
    // other finds it empty.
    auto pending = std::make_shared<std::function<void()>>(std::move(next));
    const auto go = [pending] {
        if (!*pending)
            return;
        // Moved out and emptied before the run, so a `go` reached from within `run` does nothing.
        // The explicit null is needed because a moved-from `std::function` may hold anything.
        const std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        run();
    };
    // Started before the page is asked for anything, so `next` runs even if the page never calls
    // back.
    QTimer::singleShot(frameWaitMs, Qt::PreciseTimer, QCoreApplication::instance(), go);
    if (!page) {
        go();
        return;
    }
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [page, go, pending, weakPoll = std::weak_ptr<std::function<void()>>(poll)] {
        // This also ends the polling once the timeout has run `next`; the extra `go` is then
        // without effect.
        if (!page || !*pending) {
            go();
            return;
        }
        // The answer's wait holds the poll; the poll holds only itself weakly.
        const std::shared_ptr<std::function<void()>> self = weakPoll.lock();
        // The callback captures `self`, which keeps the poll alive between rounds. When no round
        // is outstanding the last reference goes, and the weak pointer inside the poll keeps it
        // from owning itself.
        page->evaluateJS(QStringLiteral("String(window.__mirovantiShotFrame === true)"), [page, go, self](const QString& drawn) {
            if (!self || !page) {
                go();
                return;
            }
            if (drawn == u"true") {
                // The frame reaches the view a moment after the renderer drew it.
                QTimer::singleShot(attachPauseMs, Qt::PreciseTimer, QCoreApplication::instance(), go);
                return;
            }
            QTimer::singleShot(framePollMs, Qt::PreciseTimer, QCoreApplication::instance(), [self] { (*self)(); });
        });
    };
    // The flag is set back to false first, since a page shot earlier still carries true and would
    // pass as drawn at once. Polling starts only when this script has answered.
    page->evaluateJS(QStringLiteral("window.__mirovantiShotFrame = false; requestAnimationFrame(() => "
                                    "requestAnimationFrame(() => { window.__mirovantiShotFrame = true; })); ''"),
                     [poll](const QString&) { (*poll)(); });
}

// Pictures older than a day are of no use to any agent.
void removeOldPictures(const QString& folder)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& file : supportFolderEntries(folder, QDir::Files, {QStringLiteral("*.png")}))
        if (file.lastModified() < cutoff)
            QFile::remove(file.absoluteFilePath());
}

// Builds the answer from the picture; writes nothing once `gate` was claimed
// by the deadline.
Json picture(const QImage& image, bool inlined, const PageDeadlineGate& gate)
{
    const std::optional<QByteArray> full = image.isNull() ? std::nullopt : encodePNG(image);
    if (!full)
        return Json {{"error", "snapshot failed"}};
    const QString folder = screenshotFolder();
    if (gate.claimed || !makePrivateFolder(folder))
        return Json {{"error", "snapshot failed"}};
    removeOldPictures(folder);
    // The random part keeps two pictures of the same second apart.
    const QString path = folder + QStringLiteral("/screenshot-%1-%2.png")
                                      .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")),
                                           QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    try {
        // 0600 lets only the owner of the file read and write it.
        writeSupportFile(path, *full, 0600);
    } catch (const std::exception&) {
        return Json {{"error", "snapshot failed"}};
    }
    Json result {{"path", path.toStdString()}};
    if (inlined) {
        // If the small copy cannot be encoded, the answer still holds the path of the full
        // picture, just without `png` and `bytes`.
        if (const std::optional<QByteArray> small = encodePNG(image, inlineEdge)) {
            result["png"] = small->toBase64().toStdString();
            // Counts the PNG bytes before base64, which makes the text about a third longer.
            result["bytes"] = small->size();
        }
    }
    return result;
}

} // namespace

BrowserScreenshotQueue& screenshotQueue()
{
    static BrowserScreenshotQueue queue;
    return queue;
}

QWidget* offscreen()
{
    // Made on first use and kept for the rest of the run. With `WA_DontShowOnScreen` Qt treats the
    // window as shown, so a view inside it gets drawn, while nothing appears to the person.
    static QWidget* window = [] {
        auto* widget = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool);
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->setGeometry(-10000, -10000, 1440, 900);
        widget->show();
        return widget;
    }();
    return window;
}

QString screenshotFolder()
{
    return AppPaths::support(QStringLiteral("agent/screenshots"), true);
}

void screenshot(WebController* controller, bool inlined, Done<Json> done)
{
    // The tab can close while the request waits in the queue, so the later steps check this
    // pointer anew.
    const QPointer<WebController> guarded = controller;
    screenshotQueue().acquire([guarded, inlined, done = std::move(done)]() mutable {
        // The common end of a request that has its turn. The view is detached only if it still
        // sits in the hidden window; one that was moved into a real window meanwhile stays there.
        // The queue is released before the answer, so the next shot may start before `done` runs.
        auto finish = [done = std::move(done)](QPointer<QWidget> attached, QPointer<WebController> page, Json result) {
            if (attached && page && page->webView()->parentWidget() == attached)
                page->webView()->setParent(nullptr);
            screenshotQueue().release();
            done(std::move(result));
        };
        auto shoot = [guarded, inlined, finish](QPointer<QWidget> attached) {
            auto gate = std::make_shared<PageDeadlineGate>();
            withPageDeadline<Json>(
                [guarded, inlined, gate](Done<Json> answer) {
                    // Returning without an answer leaves the request to the deadline, whose error
                    // then goes through `finish`.
                    if (!guarded)
                        return;
                    const QImage image = guarded->webView()->grab().toImage();
                    answer(picture(image, inlined, *gate));
                },
                Json {{"error", pageNotAnswering().toStdString()}},
                [gate, guarded, attached, finish](Json result) {
                    // Set for a result of either kind. After a timeout it makes a late `picture`
                    // stop before it touches the folder.
                    gate->claimed = true;
                    finish(attached, guarded, std::move(result));
                });
        };
        // The turn is already held here, so even this early failure has to go through `finish` to
        // pass the queue on.
        if (!guarded) {
            finish(nullptr, guarded, Json {{"error", "snapshot failed"}});
            return;
        }
        QWebEngineView* view = guarded->webView();
        // A view that already has a parent is grabbed where it is; the null `attached` tells
        // `finish` to leave that parent alone.
        if (view->parentWidget()) {
            shoot(nullptr);
            return;
        }
        QWidget* window = offscreen();
        view->setParent(window);
        view->setGeometry(window->rect());
        view->show();
        const QPointer<QWidget> attached = window;
        QTimer::singleShot(attachPauseMs, Qt::PreciseTimer, QCoreApplication::instance(),
                           [guarded, shoot, attached] { afterFirstFrame(guarded, [shoot, attached] { shoot(attached); }); });
    });
}

std::optional<QByteArray> encodePNG(const QImage& image, std::optional<int> maxEdge)
{
    if (image.isNull())
        return std::nullopt;
    QImage source = image;
    // With a limit of 1400, a 2880 × 1800 image gets the factor 0.486 and becomes 1400 × 875. One
    // of 1200 × 800 stays as it is.
    const int larger = std::max(image.width(), image.height());
    if (maxEdge && *maxEdge < larger) {
        const double factor = double(*maxEdge) / larger;
        // The lower bound of 1 matters for very thin images: 10000 × 2 at 1400 would round to a
        // height of 0, which is no image at all.
        const int width = std::max(1, int(std::lround(factor * image.width())));
        const int height = std::max(1, int(std::lround(factor * image.height())));
        source = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!source.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace BrowserBridge
} // namespace mirovanti
