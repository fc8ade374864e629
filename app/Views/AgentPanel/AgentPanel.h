#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace mirovanti {

// The desktop agent panel's window: frameless, above other windows and on
// every desktop, shown without taking the keyboard (a click in it does). It
// holds the card with a margin for the card's shadow, which is drawn only
// where a compositor blends it; elsewhere the window is shaped to the card.
class AgentPanel : public QWidget {
public:
    static constexpr int shadowMargin = 34;
    static constexpr int cardRadius = 20;

    explicit AgentPanel(bool translucent);

    // The card fills the window inside the margin.
    void setCard(QWidget* card);
    QWidget* card() const { return m_card; }
    QRect cardRect() const;
    bool isTranslucent() const { return m_translucent; }

    std::function<void()> escaped;
    std::function<void()> deactivated;
    // A press in the margin, where the card does not cover the window.
    std::function<void()> pressedBesideCard;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_translucent;
    QPointer<QWidget> m_card;
};

} // namespace mirovanti
