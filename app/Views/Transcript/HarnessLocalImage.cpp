/*
 * Decodes attached pictures to thumbnails on a background pool, keeps them in a process-wide store
 * and paints one of them per widget. The widget looks in the store when it is built and again at
 * each show, then starts a load whose result arrives through finish(). A first load that yields
 * nothing for an attachment with a URL waits for the remote attachment store and is tried once
 * more. Showing and hiding both raise the run number, which is how late answers are recognised and
 * dropped. The store has no lock, so its functions must stay on one thread.
 */
#include "app/Views/Transcript/HarnessLocalImage.h"

#include "app/Harness/Parts/HarnessAttachment.h"
#include "app/Remote/RemoteAttachmentStore.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <list>

namespace mirovanti {

namespace HarnessPreviewCache {

namespace {

struct PreviewEntry {
    QString key;
    QImage image;
    qint64 cost = 0;
};

// Most recently used first.
struct PreviewStore {
    // The index holds iterators into this list, so an entry and its index record must be added and
    // removed together.
    std::list<PreviewEntry> entries;
    QHash<QString, std::list<PreviewEntry>::iterator> index;
    qint64 cost = 0;
};

PreviewStore& previewStore()
{
    static PreviewStore store;
    return store;
}

std::optional<QString> localPath(const std::optional<QUrl>& url)
{
    if (!url || !url->isLocalFile() || url->toLocalFile().isEmpty())
        return std::nullopt;
    return url->toLocalFile();
}

// Replaces an entry with the same key before adding the new one, so two loads of one picture that
// finish one after the other do not count its cost twice.
void storePreview(const QString& key, const QImage& image)
{
    PreviewStore& store = previewStore();
    if (const auto found = store.index.find(key); found != store.index.end()) {
        store.cost -= (*found)->cost;
        // The list iterator is read out of the index record, so the list entry goes first and the
        // record after it.
        store.entries.erase(*found);
        store.index.erase(found);
    }
    // Bytes in memory, row padding included: a 240 by 240 picture at 4 bytes a pixel costs
    // 230,400, so a hundred of them reach the entry limit long before the 48 MiB one.
    const qint64 cost = qint64(image.bytesPerLine()) * image.height();
    store.entries.push_front({key, image, cost});
    store.index.insert(key, store.entries.begin());
    store.cost += cost;
    // The newest entry stays even when it alone exceeds the cost limit.
    while (store.entries.size() > 1
           && (int(store.entries.size()) > maxEntries || store.cost > maxCost)) {
        store.cost -= store.entries.back().cost;
        store.index.remove(store.entries.back().key);
        store.entries.pop_back();
    }
}

} // namespace

QString key(const QString& path, int pixels)
{
    return QString::number(pixels) + QLatin1Char(':') + path;
}

std::optional<QImage> cached(const std::optional<QUrl>& url, int pixels)
{
    const auto path = localPath(url);
    if (!path)
        return std::nullopt;
    PreviewStore& store = previewStore();
    const auto found = store.index.find(key(*path, pixels));
    if (found == store.index.end())
        return std::nullopt;
    // Splicing moves the entry to the front without invalidating its iterator, so the index needs
    // no update.
    store.entries.splice(store.entries.begin(), store.entries, *found);
    return store.entries.front().image;
}

QFuture<std::optional<QImage>> load(const std::optional<QUrl>& url, int pixels)
{
    const auto path = localPath(url);
    if (!path)
        return QtFuture::makeReadyFuture(std::optional<QImage>());
    if (auto hit = cached(url, pixels))
        return QtFuture::makeReadyFuture(std::move(hit));
    static QThreadPool* decoders = [] {
        auto* pool = new QThreadPool(qApp);
        pool->setThreadPriority(QThread::LowPriority);
        return pool;
    }();
    const QString entryKey = key(*path, pixels);
    // The continuation runs in the application object's thread, which keeps the store on the main
    // thread while the decoding happens in the pool. A failed decode is not stored, so a later
    // call tries the file again.
    return receivedBy(qApp, QtConcurrent::run(decoders, HarnessImage::picture, *path, pixels))
        .then(qApp, [entryKey](std::optional<QImage> image) {
            if (image)
                storePreview(entryKey, *image);
            return image;
        });
}

int count()
{
    return int(previewStore().entries.size());
}

qint64 cost()
{
    return previewStore().cost;
}

void clear()
{
    previewStore() = {};
}

} // namespace HarnessPreviewCache

HarnessLocalImage::HarnessLocalImage(HarnessMessageAttachment attachment, int pixels, bool blocksBackgroundTap,
                                     QWidget* parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
    , m_pixels(pixels)
    , m_blocksBackgroundTap(blocksBackgroundTap)
    , m_image(HarnessPreviewCache::cached(m_attachment.url, pixels))
{
    setAccessibleName(m_attachment.name);
    setMinimumSize(1, 1);
}

// A picture wins over the finished flag, so a view built from a cache hit reports it before any
// load has run.
HarnessLocalImage::State HarnessLocalImage::state() const
{
    if (m_image)
        return State::picture;
    return m_finished ? State::unavailable : State::loading;
}

void HarnessLocalImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoading();
}

void HarnessLocalImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ++m_run; // the load under way no longer reaches this view
}

void HarnessLocalImage::startLoading()
{
    const int run = ++m_run;
    // Looked up again because the entry may have been evicted or added since the last run; without
    // a hit the view goes back to its loading text.
    m_image = HarnessPreviewCache::cached(m_attachment.url, m_pixels);
    m_finished = false;
    update();
    QPointer<HarnessLocalImage> self(this);
    HarnessPreviewCache::load(m_attachment.url, m_pixels).then(this, [self, run](std::optional<QImage> image) {
        if (!self || self->m_run != run)
            return;
        // Without a URL there is no copy to wait for, so the empty result is final.
        if (image || !self->m_attachment.url) {
            self->finish(std::move(image), run);
            return;
        }
        // A remote copy may still be downloading: once it is there, one more try.
        RemoteAttachmentStore& copies = RemoteAttachmentStore::shared();
        copies.ready(self->m_attachment.url->toLocalFile()).then(self, [self, run](bool ready) {
            if (!self || self->m_run != run)
                return;
            if (!ready) {
                self->finish(std::nullopt, run);
                return;
            }
            // The run is not compared here because finish() does it.
            HarnessPreviewCache::load(self->m_attachment.url, self->m_pixels)
                .then(self, [self, run](std::optional<QImage> image) {
                    if (self)
                        self->finish(std::move(image), run);
                });
        });
    });
}

void HarnessLocalImage::finish(std::optional<QImage> image, int run)
{
    if (m_run != run)
        return;
    m_image = std::move(image);
    m_finished = true;
    update();
}

// Fits the picture inside the view and centres it: 400 by 200 in a 100 by 100 view becomes 100 by
// 50 with its top at 25. Without a picture the rectangle is empty and contains no click.
QRectF HarnessLocalImage::pictureRect() const
{
    if (!m_image || m_image->isNull())
        return {};
    QSizeF size = QSizeF(m_image->size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF frame(QPointF(), size);
    frame.moveCenter(QRectF(rect()).center());
    return frame;
}

void HarnessLocalImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), *m_image);
        return;
    }
    const QColor color = labelColor(LabelLevel::secondary, palette());
    const QString symbol = m_finished ? QStringLiteral("photo.badge.exclamationmark") : QStringLiteral("photo");
    const QString text = m_finished ? QStringLiteral("Image unavailable") : QStringLiteral("Loading image\u2026");
    const QFont font = systemFont(10);
    const qreal textHeight = QFontMetricsF(font).height();
    // Centres a block of a 22-point symbol, a 6-point gap and the text line. With a height of 60
    // and a text height of 12, the symbol starts at 10 and the text at 38.
    const qreal top = (height() - (22 + 6 + textHeight)) / 2;
    ComposerStyle::drawSymbol(painter, QRectF(0, top, width(), 22), symbol, 22, color, this);
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(QRectF(0, top + 28, width(), textHeight), Qt::AlignCenter, text);
}

void HarnessLocalImage::mousePressEvent(QMouseEvent* event)
{
    // The picture keeps its clicks from a click handler behind the view.
    if (m_blocksBackgroundTap && pictureRect().contains(event->position()))
        event->accept();
    else
        event->ignore();
}

void HarnessLocalImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_blocksBackgroundTap && pictureRect().contains(event->position()))
        event->accept();
    else
        event->ignore();
}

} // namespace mirovanti
