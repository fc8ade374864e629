#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace mirovanti {

// A room control: a 44-high capsule with its symbol, and its label beside it
// when wide. The label is also its accessible name and tooltip. Pressing
// shrinks it a little and a new style fades in, unless motion is reduced.
class MeetControlButton : public QAbstractButton {
public:
    enum class Style { on, off, soft, danger };

    MeetControlButton(const QString& symbol, const QString& label, Style style, bool wide, bool reduceMotion,
        QWidget* parent = nullptr);

    Style controlStyle() const { return m_style; }
    void setControlStyle(Style style);
    void setSymbol(const QString& symbol);
    void setLabel(const QString& label);
    const QString& symbol() const { return m_symbol; }
    // The scale drawn now: 0.96 while pressed, 1 at rest and always under reduced motion.
    qreal pressScale() const { return m_scale; }
    // The change of style; it never runs under reduced motion.
    const QVariantAnimation& styleFade() const { return m_styleFade; }
    const QVariantAnimation& pressEase() const { return m_press; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbol;
    Style m_style;
    bool m_wide;
    bool m_reduceMotion;
    bool m_hovering = false;
    Style m_fromStyle;
    qreal m_scale = 1;
    QVariantAnimation m_styleFade;
    QVariantAnimation m_press;
};

} // namespace mirovanti
