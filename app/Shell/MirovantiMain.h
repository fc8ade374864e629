#pragma once

#include <memory>

class QMainWindow;

// The desktop application: takes over the main thread until it quits. The
// program entry looks it up by name after loading this library.
extern "C" int mirovanti_application_main(int argc, char** argv);

namespace mirovanti {

class AppCommands;
class AppDelegate;
class ContentView;
class GoogleOnboardingGate;
class ProjectStore;

// The application object: the stores the views share, the windows, the menu
// commands and the delegate that runs the launch and quit sequences.
class MirovantiMain {
public:
    // A store over the default projects.json; the windows are declared and
    // the main window made, not shown.
    MirovantiMain();
    ~MirovantiMain();
    MirovantiMain(const MirovantiMain&) = delete;
    MirovantiMain& operator=(const MirovantiMain&) = delete;

    ProjectStore& store() const { return *m_store; }
    AppDelegate& delegate() const { return *m_delegate; }
    QMainWindow& mainWindow() const { return *m_mainWindow; }
    ContentView& content() const { return *m_content; }
    AppCommands& commands() const { return *m_commands; }

    // Shows the main window and runs the launch sequence.
    void launch();

private:
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<GoogleOnboardingGate> m_googleGate;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QMainWindow> m_mainWindow;
    ContentView* m_content;
    AppCommands* m_commands;
};

} // namespace mirovanti
