#pragma once

#include <QWidget>

class QLineEdit;

namespace mirovanti {

// The rounded well behind a search or filter field: the primary colour at a
// low opacity, corners of 7 points.
class SearchWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A frameless field on whatever is drawn behind it (a well, a card): its
// base is clear in its palette, not by a style sheet, so its text keeps
// following light and dark as its parents' palette changes.
void makeClearField(QLineEdit& field);

} // namespace mirovanti
