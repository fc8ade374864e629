#pragma once

#include <QAbstractButton>

namespace mirovanti {

// A room control: a 44-high capsule with its symbol, and its label beside it
// when wide. The label is also its accessible name and tooltip.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    Style m_style;
    bool m_wide;
    bool m_reduceMotion;
    bool m_hovering = false;
};

} // namespace mirovanti
