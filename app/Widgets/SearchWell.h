#pragma once

#include <QWidget>

namespace mirovanti {

// The rounded well behind a search or filter field: the primary colour at a
// low opacity, corners of 7 points.
class SearchWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
