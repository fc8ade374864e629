#pragma once

#include <QCheckBox>

namespace mirovanti {

// A check box drawn the same in light and dark: a rounded square, outlined,
// or filled with the accent and ticked; its label, when it has one, after it
// in the secondary colour. The whole of it takes the click.
class AccentCheckBox : public QCheckBox {
public:
    AccentCheckBox(const QString& text, int box, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int gap = 5;
    int m_box;
};

} // namespace mirovanti
