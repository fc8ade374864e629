#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace mirovanti {

// A faint ring with a bright arc running around it: something is working.
// It animates only while it is shown.
class WorkingRing : public QWidget {
    Q_OBJECT
public:
    WorkingRing(QColor tint, qreal diameter, qreal lineWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_tint;
    qreal m_lineWidth;
    qreal m_angle = 0;
    QVariantAnimation* m_spin;
};

} // namespace mirovanti
