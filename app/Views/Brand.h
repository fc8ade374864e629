#pragma once

#include <QColor>
#include <QWidget>

namespace mirovanti {

// The brand palette: one value per colour, the same in light and dark.
namespace Brand {
inline QColor accent() { return QColor(52, 211, 153); }
} // namespace Brand

// The square brand mark, drawn from the bundled artwork; nothing is drawn when
// the artwork is missing.
class BrandMark : public QWidget {
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace mirovanti
