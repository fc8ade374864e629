#pragma once

#include <QWidget>

namespace mirovanti {

// A side panel's 1-point rule: the separator colour (the primary colour at
// 10 %) at a further opacity of its own.
class PanelDivider : public QWidget {
public:
    explicit PanelDivider(qreal opacity, QWidget* parent = nullptr);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
};

} // namespace mirovanti
