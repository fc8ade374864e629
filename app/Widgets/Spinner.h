#pragma once

#include <QWidget>

class QVariantAnimation;

namespace mirovanti {

// A small turning arc; it turns only while shown.
class Spinner : public QWidget {
public:
    explicit Spinner(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
};

} // namespace mirovanti
