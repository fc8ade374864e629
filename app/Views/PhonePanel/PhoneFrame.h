#pragma once

#include "app/Phone/PhoneDevice.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace mirovanti {

// A drawn phone of a device at a scale: its body, bezel, side buttons and
// cutout around the screen, and while the chrome shows, a status bar and a
// home strip in the page's own colours. The content fills the screen
// between them.
class PhoneFrame : public QWidget {
public:
    struct Look {
        PhoneDevice device;
        double scale = 1;
        bool showsChrome = true;
        QColor topTint = Qt::white;
        QColor bottomTint = Qt::white;
    };

    PhoneFrame(QWidget* content, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    QWidget* content() const { return m_content; }

    // The scale at which the phone fits a well of `well` points, never over life size.
    static double fitScale(QSizeF well, const PhoneDevice& device);
    // The size the content is given: the screen less the status bar and home strip while they show.
    static QSizeF contentSize(const PhoneDevice& device, double scale, bool showsChrome);
    // The whole phone, body and buttons.
    static QSizeF frameSize(const PhoneDevice& device, double scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF screenRect() const;
    void placeContent();

    Look m_look;
    QPointer<QWidget> m_content;
};

} // namespace mirovanti
