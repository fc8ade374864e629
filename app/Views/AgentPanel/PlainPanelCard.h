#pragma once

#include <QWidget>

namespace mirovanti {

// The panel's card while it has no chat of its own: the dark rounded card,
// dark whatever the appearance.
class PlainPanelCard : public QWidget {
public:
    explicit PlainPanelCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
