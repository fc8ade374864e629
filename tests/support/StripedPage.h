#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace mirovanti::test {

// A page's shot as PNG bytes, white with a red strip down its left eighth and
// a green band across its top eighth: a thumbnail that shows either edge kept
// the page's start.
inline QByteArray stripedPagePng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 8, size.height()), Qt::red);
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 8), Qt::green);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace mirovanti::test
