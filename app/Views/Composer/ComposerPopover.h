#pragma once

#include <QFrame>
#include <functional>

namespace mirovanti {

// A popover attached to a control: a rounded panel that closes on a click
// outside or Escape and then tells its owner.
class ComposerPopover : public QFrame {
    Q_OBJECT
public:
    ComposerPopover(QWidget* content, QWidget* anchor, std::function<void()> onClose);
    // Shows the panel above the anchor (below when there is no room above), inside the anchor's window.
    void present();
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Above the anchor, or below it when there is no room above, shifted into the anchor's window.
    void place();

    QWidget* m_content;
    QWidget* m_anchor;
    std::function<void()> m_onClose;
};

} // namespace mirovanti
