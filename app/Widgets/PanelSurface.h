#pragma once

#include <QWidget>

namespace mirovanti {

// The faint rounded background of an open side panel; the panel's content
// goes on top of it.
class PanelSurface : public QWidget {
public:
    explicit PanelSurface(qreal cornerRadius, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
};

} // namespace mirovanti
