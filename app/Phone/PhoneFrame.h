#pragma once

#include "app/Phone/PhoneDevice.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace mirovanti {

// A drawn phone of a device at a scale: side buttons, the case and its rim,
// the screen in the page's top colour and, while the chrome shows, the status
// bar with the time and its symbols, the home strip and the camera cut-out,
// inked to stand out from the colours under them. What the screen shows goes
// into `contentRect`, between the status bar and the home strip.
class PhoneFrame {
public:
    struct Look {
        PhoneDevice device;
        double scale = 1;
        bool showsChrome = true;
        QColor topTint = Qt::white;
        QColor bottomTint = Qt::white;
        bool operator==(const Look&) const = default;
    };

    // The scale at which the phone fits a well of `well` points, never over life size.
    static double fitScale(QSizeF well, const PhoneDevice& device);
    // The size the content is given: the screen less the status bar and home strip while they show.
    static QSizeF contentSize(const PhoneDevice& device, double scale, bool showsChrome);
    // The whole phone: the case, with the side buttons' outer halves beside it.
    static QSizeF frameSize(const PhoneDevice& device, double scale);
    static QRectF screenRect(const Look& look);
    static QRectF contentRect(const Look& look);
    // Black or white, for marks on the colour.
    static QColor ink(const QColor& colour);
    // The case's border line on screen.
    static double borderWidth(double scale);
    // The status bar's clock: the time in the locale's short form.
    static QString clockText();

    // Paints the phone with its top-left at the origin; `time` is what the clock shows.
    static void paint(QPainter& painter, const Look& look, const QString& time);
};

} // namespace mirovanti
