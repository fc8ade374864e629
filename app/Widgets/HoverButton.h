#pragma once

#include <QAbstractButton>

namespace mirovanti {

// A plain button (no bezel, no highlight of its own) that knows whether the
// pointer is over it, children included; the whole rectangle takes clicks.
// What it shows is drawn by its subclass or by the widgets laid inside it,
// which follow `hoveringChanged`. A click on a button inside runs only that
// button.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
};

} // namespace mirovanti
