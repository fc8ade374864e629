#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QScreen;

namespace mirovanti {

class ProjectStore;
class ProjectSwitcher;
struct Project;

// The floating panel around the switcher: no frame, centred on an anchor
// point however the switcher grows or shrinks; closes on Escape.
class SwitcherPanel : public QWidget {
public:
    SwitcherPanel(ProjectSwitcher* content, std::function<void()> onCancel, QWidget* parent);

    std::optional<QPoint> anchor;
    ProjectSwitcher* content() const { return m_content; }
    // Sizes the panel to its content and centres it on the anchor.
    void fitContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ProjectSwitcher* m_content;
    std::function<void()> m_onCancel;
};

// The go-to-project panel: at most one at a time, centred on the screen the
// person works on (or, where the platform does not let the app place
// windows, over the main window); it closes when it loses the focus, and
// opening a project shows it in the main window's Work section.
class ProjectSwitcherController : public QObject {
public:
    static ProjectSwitcherController& shared();

    SwitcherPanel* panel() const { return m_panel; }
    bool isShowing() const { return m_panel != nullptr; }
    // Shows a fresh switcher over the live project store; nothing without one.
    void present();
    void close();

    // Whether panels float as windows of their own (not on the offscreen or
    // Wayland platforms).
    static bool floatsAsWindow();
    // The screen under the pointer, else the key window's, else the primary one.
    static QScreen* activeScreen();

private:
    void open(const Project& project, ProjectStore& store);

    QPointer<SwitcherPanel> m_panel;
};

} // namespace mirovanti
