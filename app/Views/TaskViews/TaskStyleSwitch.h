#pragma once

#include "app/Tasks/TaskViewSettings.h"

#include <QWidget>

namespace mirovanti {

// The list-or-board switch: one segment per style showing only its symbol
// ("list.bullet.indent", "rectangle.split.3x1"), the chosen one raised.
class TaskStyleSwitch : public QWidget {
    Q_OBJECT
public:
    explicit TaskStyleSwitch(TaskViewStyle style, QWidget* parent = nullptr);

    TaskViewStyle style() const { return m_style; }
    // Shows a style without announcing it.
    void setStyle(TaskViewStyle style);
    QRect segmentRect(TaskViewStyle style) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(mirovanti::TaskViewStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TaskViewStyle m_style;
};

} // namespace mirovanti
