#pragma once

#include "core/Design/DesignShotMetadata.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;

namespace mirovanti {

// Keeps a PNG shot of every artboard of a design at each of its widths,
// rendering the missing and stale ones one at a time, and hands stored shots
// to views as images. Main thread only.
class DesignShots : public QObject {
    Q_OBJECT
public:
    using Request = DesignShotMetadata::Request;
    // What a render gives: the PNG bytes or none, and whether it gave up on a
    // page that never finished drawing.
    struct Result {
        Result(std::optional<QByteArray> bytes) : png(std::move(bytes)) { }
        Result(QByteArray bytes) : png(std::move(bytes)) { }
        Result(std::nullopt_t) { }
        static Result timedOut()
        {
            Result result(std::nullopt);
            result.gaveUp = true;
            return result;
        }
        std::optional<QByteArray> png;
        bool gaveUp = false;
    };
    using Rendered = std::function<void(Result result)>;
    // Calls `done` once with the PNG bytes or none.
    using Render = std::function<void(const Request& request, Rendered done)>;

    static constexpr qint64 cacheLimit = 128LL * 1024 * 1024;

    // The hidden-page renderer when no function is given.
    explicit DesignShots(Render render = {});
    ~DesignShots() override;

    static DesignShots& shared();
    // Renders in a hidden page, giving up after `cap`.
    static Render offscreenRender(std::chrono::milliseconds cap = std::chrono::seconds(25));
    // The image drawn at `width` pixels wide, its height in proportion.
    static std::optional<QByteArray> png(const QImage& image, int width);

    // The stored shot, never rendering; a null image when there is none.
    QImage image(const QString& root, const QString& artboard, int width);
    int revision() const { return m_revision; }
    // The image cache's current cost.
    qint64 cacheCost() const { return m_images.totalCost(); }

    // A pass over the design after `delay`, replacing the one still waiting.
    void schedule(const QString& root, std::chrono::milliseconds delay);
    // One pass over every artboard and width; `done` once the queue is empty.
    void capture(const QString& root, bool force, std::function<void()> done = {});
    bool isFresh(const QString& root, const QString& artboard, int width);
    // The path of an up-to-date shot, rendered first when needed, or none.
    void captureNow(const QString& root, const QString& artboard, int width,
                    std::function<void(std::optional<QString> path)> done);

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    void raiseRevision();
    int generation(const QString& root) const;
    void drain(std::function<void()> done);
    void drainNext();
    void run(const Request& request, std::function<void(std::optional<QString>)> done);
    std::optional<QString> store(const Request& request, const QByteArray& bytes);
    void takeSlot(std::function<void()> work);
    void releaseSlot();

    Render m_render;
    int m_revision = 0;
    QCache<QString, QImage> m_images;
    QHash<QString, int> m_generations;
    QSet<QString> m_invalidated;
    QHash<QString, QString> m_attempted;
    // The stamp each shot last timed out at: not tried again until its inputs change.
    QHash<QString, QString> m_timedOut;
    std::deque<Request> m_queue;
    bool m_running = false;
    std::vector<std::function<void()>> m_waiters;
    bool m_rendering = false;
    std::deque<std::function<void()>> m_renderWaiters;
    QHash<QString, QTimer*> m_pending;
};

} // namespace mirovanti
