#pragma once

// Attached pictures from files on this machine: a process-wide cache of
// decoded thumbnails, and the view of one picture that loads through it.

#include "core/Harness/HarnessItem.h"

#include <QFuture>
#include <QImage>
#include <QWidget>
#include <optional>

namespace mirovanti {

// Decoded thumbnails by size and path, at most 100 of them and 48 MiB of
// pixels; the least recently used go first. Main thread only.
namespace HarnessPreviewCache {

constexpr int maxEntries = 100;
constexpr qint64 maxCost = 48 * 1024 * 1024;

// "<pixels>:<path>".
QString key(const QString& path, int pixels);
std::optional<QImage> cached(const std::optional<QUrl>& url, int pixels);
// The picture with its longest side at most `pixels`, decoded off the main
// thread; none without a file location or for a file that is not a picture.
// Only decoded pictures are kept.
QFuture<std::optional<QImage>> load(const std::optional<QUrl>& url, int pixels);
int count();
qint64 cost();
void clear();

} // namespace HarnessPreviewCache

// One attached picture, scaled to fit with its proportions kept; "Loading
// image…" until it is decoded, "Image unavailable" when it cannot be.
class HarnessLocalImage : public QWidget {
    Q_OBJECT
public:
    enum class State { picture, loading, unavailable };

    HarnessLocalImage(HarnessMessageAttachment attachment, int pixels, bool blocksBackgroundTap,
                      QWidget* parent = nullptr);

    State state() const;
    const std::optional<QImage>& image() const { return m_image; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startLoading();
    void finish(std::optional<QImage> image, int run);
    QRectF pictureRect() const;

    HarnessMessageAttachment m_attachment;
    int m_pixels;
    bool m_blocksBackgroundTap;
    std::optional<QImage> m_image;
    bool m_finished = false;
    // Each load run is numbered; a run that is not the latest leaves the view alone.
    int m_run = 0;
};

} // namespace mirovanti
