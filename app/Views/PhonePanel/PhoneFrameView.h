#pragma once

#include "app/Phone/PhoneFrame.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace mirovanti {

// The drawn phone on screen, its content widget placed on the screen between
// the status bar and the home strip. The clock ticks every 30 s, only while
// the frame shows.
class PhoneFrameView : public QWidget {
public:
    using Look = PhoneFrame::Look;

    PhoneFrameView(QWidget* content, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    QWidget* content() const { return m_content; }
    const QTimer& clock() const { return m_clock; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeContent();

    Look m_look;
    QPointer<QWidget> m_content;
    QTimer m_clock;
};

} // namespace mirovanti
