#pragma once

#include <QAbstractButton>

namespace mirovanti {

// An on/off switch: a capsule track, filled with the palette's highlight while
// on, and a round knob. Its label is for accessibility only.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(const QString& label = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
