#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QMainWindow;

namespace mirovanti {

// The application's windows: the main window and the single windows the
// menus open by identifier. Main thread.
class AppWindows {
public:
    // A single window the application declares.
    struct Scene {
        QString identifier;
        QString title;
        QSize defaultSize;
        // Its root view, made when the window first opens.
        std::function<QWidget*()> makeRoot;
    };

    static AppWindows& shared();

    void setMainWindow(QMainWindow* window) { m_main = window; }
    QMainWindow* mainWindow() const { return m_main; }

    // A scene of an identifier declared before replaces it.
    void declare(Scene scene);
    const std::vector<Scene>& scenes() const { return m_scenes; }
    // Opens the window of the identifier, or brings it forward when open;
    // none for an unknown identifier.
    QWidget* open(const QString& identifier);
    // The window of the identifier once it has been opened.
    QWidget* window(const QString& identifier) const;
    // Every window of the application that is on screen.
    std::vector<QWidget*> visibleWindows() const;

    // Shows, raises and activates the window.
    static void activate(QWidget& window);

private:
    QPointer<QMainWindow> m_main;
    std::vector<Scene> m_scenes;
    std::vector<std::pair<QString, QPointer<QWidget>>> m_windows;
};

} // namespace mirovanti
