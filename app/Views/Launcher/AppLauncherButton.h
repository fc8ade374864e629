#pragma once

#include "app/Widgets/ToolbarPopoverButton.h"

#include <QAbstractButton>

namespace mirovanti {

class AppLauncherView;
class AppSettings;

// The launcher button: the brand mark on a soft rounded square. With the web
// sections a click opens the launcher under it; without them it offers Work
// alone, so a click goes straight to Work and opens nothing.
class AppLauncherButton : public QAbstractButton {
public:
    AppLauncherButton(int size, AppSettings& settings, bool browserAndStorage, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // The open launcher, none while closed.
    AppLauncherView* launcher() const;
    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Closes the launcher and asks for a site over the window; the launcher
    // comes back unless a site was added.
    void addSite();

    int m_size;
    AppSettings& m_settings;
    bool m_hovered = false;
    ToolbarPopoverPresenter m_launcher;
};

} // namespace mirovanti
