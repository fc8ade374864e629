/*
 * Captures the primary screen or a part of it, shrinks it if needed and saves it as a PNG under a
 * new name. takeScreenshot() does the steps in order and throws MacError at the first that fails;
 * screenshot() turns its path or exception into a future.
 */
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/Foundation/PrivateRuntimeFolder.h"
#include "core/Foundation/SupportFiles.h"
#include "core/System/SystemError.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPromise>
#include <QScreen>
#include <QUuid>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti::MacControl {
namespace {

constexpr int screenshotLongestSide = 1512;

bool inX11Session()
{
    // Other platforms answer the interface too, with no display behind it.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->display();
}

// "shots" in this user's private folder, made 0700 when missing; a link
// there, or a folder others may enter, is refused.
QString screenshotFolder()
{
    const std::optional<QString> root = privateRuntimeFolder();
    if (!root)
        throw MacError(QStringLiteral("There is no private folder to keep screenshots in."));
    const QString folder = *root + QStringLiteral("/shots");
    ::mkdir(QFile::encodeName(folder).constData(), 0700); // never follows a link planted at the name
    // The result of mkdir isn't looked at, as the folder already exists from the second screenshot
    // on; this check judges a new and an old folder alike.
    if (!isPrivateFolder(folder))
        throw MacError(QStringLiteral("The screenshot folder %1 is a link or open to others, so nothing was saved.")
                           .arg(folder));
    return folder;
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    try {
        writeSupportFile(path, bytes, 0600);
    } catch (const SystemError& error) {
        throw MacError(
            QStringLiteral("The screenshot couldn't be saved: %1.").arg(systemErrorText(error.systemError())));
    }
}

QString takeScreenshot(const std::optional<QRectF>& region)
{
    if (!inX11Session())
        throw MacError(QStringLiteral("The screen can't be captured outside an X11 session."));
    QScreen* screen = QGuiApplication::primaryScreen();
    // A width and height of -1 make grabWindow() reach to the right and bottom edges. A region's
    // fractions are cut off, so 10.9 becomes 10.
    const QRect area = region ? QRect(int(region->x()), int(region->y()), int(region->width()), int(region->height()))
                              : QRect(0, 0, -1, -1);
    QImage image = screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage() : QImage();
    if (image.isNull())
        throw MacError(QStringLiteral("The screen capture produced no file."));
    // A capture of 3024 x 1964 becomes 1512 x 982; a smaller one is never enlarged.
    if (std::max(image.width(), image.height()) > screenshotLongestSide)
        image = image.scaled(screenshotLongestSide, screenshotLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Asked for only after the capture succeeded, so a failed one creates no folder.
    const QString folder = screenshotFolder();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".png");
    writeNewFile(path, png);
    return path;
}

} // namespace

// Everything is done before this returns, so the future is already finished. It has to be called
// on the GUI thread, where grabbing the screen into a QPixmap belongs.
QFuture<QString> screenshot(const std::optional<QRectF>& region)
{
    QPromise<QString> promise;
    promise.start();
    try {
        promise.addResult(takeScreenshot(region));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return promise.future();
}

} // namespace mirovanti::MacControl
