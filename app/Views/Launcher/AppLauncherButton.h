#pragma once

#include <QAbstractButton>

namespace mirovanti {

class AppSettings;

// The launcher button: the brand mark on a soft rounded square. This is its
// form without the web sections, which offers the Work section alone, so a
// press goes straight to Work and opens no launcher.
class AppLauncherButton : public QAbstractButton {
public:
    AppLauncherButton(int size, AppSettings& settings, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int m_size;
    bool m_hovered = false;
};

} // namespace mirovanti
