#pragma once

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace mirovanti {

// A borderless button showing one symbol in the secondary label colour (the
// accent while checked), with a soft rounded hover and press ground.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, const QString& label, int side, int symbolSize, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { m_side, m_side }; }
    // A colour of its own in place of the secondary label colour.
    void setTint(const std::optional<QColor>& tint);
    void setSymbolSize(int size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    int m_symbolSize;
    bool m_hovered = false;
    std::optional<QColor> m_tint;
};

} // namespace mirovanti
