#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace mirovanti {

// A 10-point transparent strip that reports horizontal drags, each step as
// the change since the previous one; optionally a fine line down its middle.
class ResizeHandle : public QWidget {
public:
    static constexpr int stripWidth = 10;

    ResizeHandle(std::function<void(double dx)> onDrag, bool showsLine, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(double)> m_onDrag;
    bool m_showsLine;
    std::optional<double> m_lastX;
};

} // namespace mirovanti
