/*
 * Finds a design's jobs, assets and files from its root, and shows one of its images. A path is
 * resolved once, when the widget is made, and that result decides whether it may be decoded or
 * dragged. Painting starts the decode on a worker thread; when it finishes, the image is stored on
 * the GUI thread and a repaint is asked for. Mouse handling shares one press position, which tells
 * a click from a drag.
 */
#include "app/Views/DesignStudio/DesignTeamImage.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/System/AppActions.h"
#include "app/Views/DesignStudio/DesignTeamStrip.h"
#include "core/Design/DesignFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti {

namespace {

// A design's image never needs more than this to decode (in MiB).
constexpr int kDecodeAllocationLimit = 256;

QString innerPath(const QString& path)
{
    // The drag form has exactly one leading slash, so cutting one character leaves a path relative
    // to the root: "//a/b.png" becomes "a/b.png".
    return DesignTeamStrip::dragPath(path).mid(1);
}

QImage decodeDesignImage(const QString& root, const QString& path, QSize side)
{
    QByteArray bytes;
    try {
        bytes = DesignFiles(root).read(path);
    } catch (const std::exception&) {
        // An exception must not leave the worker; a null image makes the widget draw its
        // placeholder.
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeAllocationLimit);
    const QSize size = reader.size();
    // Only shrinks: 4000 × 1000 for a side of 192 × 192 is read as 192 × 48. A very flat image can
    // round to a height of 0, which expandedTo lifts to 1.
    if (size.isValid() && (size.width() > side.width() || size.height() > side.height()))
        reader.setScaledSize(size.scaled(side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

} // namespace

namespace DesignTeamFiles {

std::vector<DesignJob> jobsOf(const DesignTeamRunner& runner, const QString& root)
{
    // The runner's jobs are looked up by absolute, cleaned path, so "/a/b/../c" finds those held
    // under "/a/c".
    const auto found = runner.jobs().find(QDir::cleanPath(QFileInfo(root).absoluteFilePath()));
    return found == runner.jobs().end() ? std::vector<DesignJob> {} : found->second;
}

std::vector<DesignAsset> newestAssets(const QString& root)
{
    std::vector<DesignAsset> assets = DesignAssets::list(root);
    std::stable_sort(assets.begin(), assets.end(),
                     [](const DesignAsset& a, const DesignAsset& b) { return a.created > b.created; });
    return assets;
}

std::optional<QString> resolved(const QString& root, const QString& path)
{
    try {
        return DesignFiles(root).url(innerPath(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void copyPath(const QString& path)
{
    QApplication::clipboard()->setText(DesignTeamStrip::dragPath(path));
}

void reveal(const QString& root, const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (const std::optional<QString> file = resolved(root, path))
            files << *file;
    AppActions::revealInFileManager(files);
}

} // namespace DesignTeamFiles

DesignTeamImage::DesignTeamImage(const QString& root, const QString& path, int placeholderSide, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_path(path)
    , m_file(DesignTeamFiles::resolved(root, path))
    , m_placeholderSide(placeholderSide)
{
    setAccessibleName(path.section(QLatin1Char('/'), -1));
}

void DesignTeamImage::decode(QSize side)
{
    if (!m_file || m_watcher || side.isEmpty())
        return;
    // Noted before the result is known, so a file that fails to decode is not tried again by the
    // repaint that follows, which would otherwise loop.
    m_decodedFor = side;
    m_watcher = new QFutureWatcher<QImage>(this);
    connect(m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_image = m_watcher->result();
        m_watcher->deleteLater();
        // Cleared before settled is emitted, so isSettled is already true for its listeners.
        m_watcher = nullptr;
        update();
        Q_EMIT settled();
    });
    // The worker gets its own copies of the root and path and never touches the widget, which may
    // be gone before it ends.
    m_watcher->setFuture(QtConcurrent::run(decodeDesignImage, m_root, innerPath(m_path), side));
}

void DesignTeamImage::paintEvent(QPaintEvent*)
{
    // In device pixels: a 96 point widget at a ratio of 2 is decoded for 192.
    const QSize side = size() * devicePixelRatioF();
    // Only growth calls for a new decode. If the widget grows during one, decode returns at once
    // and the repaint after it finishes asks again.
    if (m_decodedFor.isEmpty() || side.width() > m_decodedFor.width() || side.height() > m_decodedFor.height())
        decode(side);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_image.isNull()) {
        QSizeF shown = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.drawImage(target, m_image);
        return;
    }
    // Nothing is drawn while the first decode runs, so the symbol does not flash before the image.
    if (!m_watcher) {
        const QPixmap symbol = symbolPixmap(QStringLiteral("photo"), Brand::textSecondary, m_placeholderSide,
                                            devicePixelRatioF());
        const QSizeF drawn = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), symbol);
    }
}

void DesignTeamImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void DesignTeamImage::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !m_draggable || !m_file
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before the drag runs, so a later release is not taken for a click.
    m_pressAt.reset();
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(DesignTeamStrip::dragPath(m_path));
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

void DesignTeamImage::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressAt.has_value() && rect().contains(event->position().toPoint());
    m_pressAt.reset();
    if (click && event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace mirovanti
