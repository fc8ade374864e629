#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace mirovanti {

// A stylised phone around a content widget laid out as a 390 × 844 page,
// scaled down (never up) to fit the space it is given, on the brand's base
// colour. The screen's corners and the island are painted over the content
// by a layer that lets every click through; the status bar and the home
// indicator are the page's (the preview shell's phone-frame mode). The content is sized to the scaled screen and told the scale
// (`scaleChanged`), which it applies as its zoom, so the page it shows still
// lays out 390 wide.
class DesignPhoneFrame : public QWidget {
    Q_OBJECT
public:
    inline static const QSizeF phoneSize {410, 864};
    inline static const QSizeF screenSize {390, 844};

    explicit DesignPhoneFrame(QWidget* content, QWidget* parent = nullptr);

    // max(0.01, min(1, (W − 40) / 410, (H − 40) / 864)).
    static double scale(QSizeF space);
    double scale() const { return m_scale; }
    QWidget* content() const { return m_content; }
    // Where the phone's screen lies, in the frame's coordinates.
    QRectF screenRect() const;

Q_SIGNALS:
    void scaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF phoneRect() const;

    QPointer<QWidget> m_content;
    QWidget* m_chrome;
    double m_scale = 1;
};

} // namespace mirovanti
