/*
 * Turns artboards into PNG files on disk and keeps track of which are current. A pass compares
 * each artboard and width's stamp with the root's manifest, queues those that differ, and drains
 * the queue one request after another. Direct requests skip that queue but compete for the same
 * single render slot, so two renders never overlap. A finished render goes through the store step,
 * which writes the file, then the manifest, then clears the in-memory marks and raises the
 * revision so views reload. A forced pass raises the root's generation, and results carrying an
 * older generation are thrown away.
 */
#include "app/Design/DesignShots.h"

#include "app/Design/OffscreenShot.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/Json.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int shotDecodeLimitMiB = 512;

// Key for the in-memory tables, which hold shots of several designs at once. Manifest keys leave
// the root out, because each manifest belongs to one root.
QString designShotKey(const QString& root, const QString& artboard, int width)
{
    return root + QLatin1Char('\n') + DesignShotMetadata::key(artboard, width);
}

QString designShotKey(const DesignShots::Request& request)
{
    return designShotKey(request.root, request.artboard, request.width);
}

void writeShotManifest(const DesignFiles& files, const std::map<QString, QString>& manifest)
{
    Json entries = Json::object();
    for (const auto& [key, stamp] : manifest)
        entries[key.toStdString()] = stamp.toStdString();
    files.write(dumpJsonPretty(entries), DesignShotMetadata::manifestFile);
}

// The shots of artboards no longer in the design go, with their manifest entries; a file another
// artboard's shot is also written to stays.
void dropShotsOfDeletedArtboards(const QString& root, const QStringList& artboards, std::map<QString, QString>& manifest)
{
    // Built from the artboards that remain, because two artboards can map to one shot path, and
    // deleting by manifest entry alone would take the other's file.
    QSet<QString> kept;
    for (const QString& artboard : artboards)
        for (int width : DesignShotMetadata::widthsFor(artboard, root))
            kept.insert(DesignShotMetadata::shotPath(artboard, width));
    const DesignFiles files(root);
    bool changed = false;
    for (auto entry = manifest.begin(); entry != manifest.end();) {
        const qsizetype at = entry->first.lastIndexOf(u'@');
        const QString artboard = entry->first.left(at);
        bool isWidth = false;
        const int width = entry->first.mid(at + 1).toInt(&isWidth);
        if (at <= 0 || !isWidth || artboards.contains(artboard)) {
            ++entry;
            continue;
        }
        const QString path = DesignShotMetadata::shotPath(artboard, width);
        try {
            if (!kept.contains(path) && files.exists(path))
                files.remove(path);
        } catch (const std::exception& error) {
            // A file that cannot be removed is only logged; its manifest entry still goes, so the
            // removal is not tried again on the next pass.
            qWarning("Mirovanti: cannot remove design shot %s: %s", qPrintable(path), error.what());
        }
        // The erase returns the next entry, which is why the loop header does not advance. The
        // caller's map shrinks too, so its pass works with the cleaned manifest.
        entry = manifest.erase(entry);
        changed = true;
    }
    if (!changed)
        return;
    try {
        writeShotManifest(files, manifest);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: cannot save the design shots' manifest: %s", error.what());
    }
}

std::optional<QString> storedDesignShot(const QString& root, const QString& artboard, int width)
{
    const DesignFiles files(root);
    const QString path = DesignShotMetadata::shotPath(artboard, width);
    try {
        if (files.exists(path))
            return files.url(path);
    } catch (const std::exception&) {
        // A shot path the root refuses counts as no shot.
    }
    return std::nullopt;
}

} // namespace

DesignShots::DesignShots(Render render)
    : m_render(render ? std::move(render) : offscreenRender())
{
    m_images.setMaxCost(cacheLimit);
}

DesignShots::~DesignShots() = default;

DesignShots& DesignShots::shared()
{
    static DesignShots* shots = new DesignShots;
    return *shots;
}

DesignShots::Render DesignShots::offscreenRender(std::chrono::milliseconds cap)
{
    return [cap](const Request& request, Rendered done) { OffscreenShot::capture(request, cap, std::move(done)); };
}

std::optional<QByteArray> DesignShots::png(const QImage& image, int width)
{
    const double imageWidth = std::max(1.0, image.deviceIndependentSize().width());
    // Scales by logical size, so the device pixel ratio does not matter: an 800 x 600 image at
    // width 400 gives 600 * 400 / 800 = 300 rows. The floor of 1.0 avoids dividing by zero for a
    // null image, whose zero height is then refused below.
    const int height = static_cast<int>(std::round(image.deviceIndependentSize().height() * width / imageWidth));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage bitmap(width, height, QImage::Format_RGBA8888);
    // A new QImage holds uninitialised pixels, so it must be cleared before anything translucent
    // is drawn on it.
    bitmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the bitmap is encoded.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QImage DesignShots::image(const QString& root, const QString& artboard, int width)
{
    const QString key = designShotKey(root, artboard, width);
    if (const QImage* cached = m_images.object(key))
        return *cached;
    QByteArray bytes;
    try {
        bytes = DesignFiles(root).read(DesignShotMetadata::shotPath(artboard, width));
    } catch (const Error&) {
        // None stored, or a link, FIFO or folder in its place: no shot to show.
        return {};
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    // Past Qt's default a tall page's shot is refused (27,960 rows at 1200 wide); a cap still stands
    // against a small file that claims an enormous picture.
    reader.setAllocationLimit(shotDecodeLimitMiB);
    const QImage loaded = reader.read();
    if (loaded.isNull())
        return {};
    // The cost is the decoded size in bytes: 1200 x 800 counts as 3,840,000, so about 34 such
    // shots fit in 128 MiB. QCache owns the copy and deletes it at once if it alone exceeds the
    // limit, so the caller gets the local image and not the cached pointer.
    m_images.insert(key, new QImage(loaded), static_cast<qint64>(loaded.width()) * loaded.height() * 4);
    return loaded;
}

void DesignShots::raiseRevision()
{
    Q_EMIT revisionChanged(++m_revision);
}

int DesignShots::generation(const QString& root) const
{
    // Reads without inserting; a root that was never forced is at generation 0.
    return m_generations.value(root, 0);
}

void DesignShots::schedule(const QString& root, std::chrono::milliseconds delay)
{
    // Restarts the wait: with a 300 ms delay, calls at 0 and 100 ms give one pass at 400 ms.
    // Deleting the null pointer taken for an unknown root does nothing.
    delete m_pending.take(root);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, root, timer] {
        // Forget the timer before the pass starts, so nothing that runs in the pass can find and
        // delete the timer whose signal is still being handled.
        m_pending.remove(root);
        timer->deleteLater();
        capture(root, false);
    });
    m_pending.insert(root, timer);
    timer->start(delay);
}

void DesignShots::capture(const QString& root, bool force, std::function<void()> done)
{
    // A forced pass replaces all earlier work for this root: the waiting timer, the queued
    // requests and, through the generation, a render already under way.
    if (force) {
        delete m_pending.take(root);
        m_generations[root] = generation(root) + 1;
        std::erase_if(m_queue, [&](const Request& queued) { return queued.root == root; });
    }
    std::map<QString, QString> manifest = DesignShotMetadata::manifest(root);
    const QStringList artboards = DesignArtboards::list(root);
    // Skipped when the folder is gone, since an empty artboard list would otherwise read as every
    // artboard having been deleted.
    if (QFileInfo(root).isDir())
        dropShotsOfDeletedArtboards(root, artboards, manifest);
    for (const QString& artboard : artboards) {
        for (int width : DesignShotMetadata::widthsFor(artboard, root)) {
            std::optional<Request> request = DesignShotMetadata::request(root, artboard, width);
            if (!request)
                continue;
            request->generation = generation(root);
            const QString key = designShotKey(*request);
            // Holds for forced passes as well: a page that timed out at this stamp would only use
            // up the whole time limit again.
            if (m_timedOut.value(key) == request->stamp)
                continue;
            if (!force) {
                const auto recorded = manifest.find(DesignShotMetadata::key(artboard, width));
                if (recorded != manifest.end() && recorded->second == request->stamp
                    && storedDesignShot(root, artboard, width))
                    continue;
                // The same inputs were already tried, and are either still in progress or failed.
                // Without this check, each folder change would render a broken artboard again.
                if (m_attempted.value(key) == request->stamp)
                    continue;
            }
            m_attempted.insert(key, request->stamp);
            m_invalidated.insert(key);
            // A newer request replaces a queued one for the same shot, so the queue holds at most
            // one per key.
            std::erase_if(m_queue, [&](const Request& queued) { return designShotKey(queued) == key; });
            m_queue.push_back(*request);
        }
    }
    // Raised before rendering starts, so views can learn at once which shots have become stale.
    raiseRevision();
    drain(std::move(done));
}

// Joins the drain in progress or starts one. The callback waits for the entire queue, including
// other designs' requests, and runs before this returns if there is nothing to render.
void DesignShots::drain(std::function<void()> done)
{
    if (done)
        m_waiters.push_back(std::move(done));
    if (m_running)
        return;
    m_running = true;
    drainNext();
}

void DesignShots::drainNext()
{
    if (m_queue.empty()) {
        m_running = false;
        // The list is emptied and the running flag cleared before any callback runs, so a callback
        // may start another pass and wait on it.
        for (const auto& waiter : std::exchange(m_waiters, {}))
            waiter();
        return;
    }
    const Request request = m_queue.front();
    m_queue.pop_front();
    run(request, [this](const std::optional<QString>&) { drainNext(); });
}

void DesignShots::takeSlot(std::function<void()> work)
{
    if (m_rendering) {
        m_renderWaiters.push_back(std::move(work));
        return;
    }
    m_rendering = true;
    work();
}

void DesignShots::releaseSlot()
{
    if (m_renderWaiters.empty()) {
        m_rendering = false;
        return;
    }
    // Handed over without freeing it in between, after the current work.
    auto next = std::move(m_renderWaiters.front());
    m_renderWaiters.pop_front();
    QTimer::singleShot(0, this, std::move(next));
}

// Renders one request once the slot is free. The generation is checked twice, on getting the slot
// and when the result arrives, because a forced pass can come during either wait.
void DesignShots::run(const Request& request, std::function<void(std::optional<QString>)> done)
{
    takeSlot([this, request, done = std::move(done)] {
        if (request.generation != generation(request.root)) {
            releaseSlot();
            done(std::nullopt);
            return;
        }
        // The render may finish after this object is destroyed; the callback then stops without
        // touching members, and the requester's callback is not called.
        QPointer<DesignShots> self(this);
        m_render(request, [self, request, done](Result result) {
            if (!self)
                return;
            std::optional<QString> path;
            const bool current = request.generation == self->generation(request.root);
            if (result.gaveUp)
                self->m_timedOut.insert(designShotKey(request), request.stamp);
            if (!result.png) {
                if (current)
                    self->raiseRevision();
            } else if (current) {
                path = self->store(request, *result.png);
            }
            // Released before reporting, because the queue's callback asks for the slot again
            // straight away. If a direct request is waiting, it gets the slot next and the queue's
            // following item lines up behind it.
            self->releaseSlot();
            done(path);
        });
    });
}

std::optional<QString> DesignShots::store(const Request& request, const QByteArray& bytes)
{
    // Renamed or deleted while the shot was taken: writing would make the old folder again.
    if (!QFileInfo(request.root).isDir())
        return std::nullopt;
    const DesignFiles files(request.root);
    const QString path = DesignShotMetadata::shotPath(request.artboard, request.width);
    QString url;
    try {
        files.write(bytes, path);
        // Read again from disk, because other shots may have been recorded since the pass began.
        // The shot is written before its entry, so a failed write never leaves a stamp vouching
        // for it.
        std::map<QString, QString> manifest = DesignShotMetadata::manifest(request.root);
        manifest[DesignShotMetadata::key(request.artboard, request.width)] = request.stamp;
        writeShotManifest(files, manifest);
        url = files.url(path);
    } catch (const std::exception& error) {
        raiseRevision();
        qWarning("Mirovanti: cannot save design shot %s: %s", qPrintable(path), error.what());
        return std::nullopt;
    }
    const QString key = designShotKey(request);
    m_images.remove(key);
    // A queued request for the same key means this result is already outdated, so the shot stays
    // marked as stale.
    if (std::none_of(m_queue.begin(), m_queue.end(), [&](const Request& queued) { return designShotKey(queued) == key; }))
        m_invalidated.remove(key);
    // Success clears the attempt, so a later pass can render again if the file disappears. A
    // different stamp here belongs to a newer attempt and is kept.
    if (m_attempted.value(key) == request.stamp)
        m_attempted.remove(key);
    raiseRevision();
    return url;
}

// Fresh means no render is outstanding, the file exists, and the recorded stamp equals one
// computed now from the current inputs.
bool DesignShots::isFresh(const QString& root, const QString& artboard, int width)
{
    if (m_invalidated.contains(designShotKey(root, artboard, width)) || !storedDesignShot(root, artboard, width))
        return false;
    const std::optional<Request> request = DesignShotMetadata::request(root, artboard, width);
    if (!request)
        return false;
    const std::map<QString, QString> manifest = DesignShotMetadata::manifest(root);
    const auto recorded = manifest.find(DesignShotMetadata::key(artboard, width));
    return recorded != manifest.end() && recorded->second == request->stamp;
}

void DesignShots::captureNow(const QString& root, const QString& artboard, int width,
                             std::function<void(std::optional<QString>)> done)
{
    if (isFresh(root, artboard, width)) {
        done(storedDesignShot(root, artboard, width));
        return;
    }
    std::optional<Request> request = DesignShotMetadata::request(root, artboard, width);
    if (!request || m_timedOut.value(designShotKey(*request)) == request->stamp) {
        done(std::nullopt);
        return;
    }
    // Ties the request to the current generation, so a forced pass that starts before it finishes
    // makes it answer with none.
    request->generation = generation(root);
    run(*request, std::move(done));
}

} // namespace mirovanti
