#pragma once

// Shows a terminal session's view inside the app's views: one container that
// keeps the controller's terminal embedded and its background current.

#include <QWidget>
#include <functional>

namespace mirovanti {

class TerminalContainerView;
class TerminalController;

class TerminalHostView : public QWidget {
    Q_OBJECT
public:
    // The container embeds the terminal once it is shown.
    TerminalHostView(TerminalController* controller, std::function<void()> onFocus = {}, QWidget* parent = nullptr);

    TerminalContainerView* container() const { return m_container; }
    void setController(TerminalController* controller);
    void setOnFocus(std::function<void()> onFocus);
    // Re-reads the terminal background; owners call it when an appearance setting changes.
    void refresh();

private:
    TerminalController* m_controller;
    std::function<void()> m_onFocus;
    TerminalContainerView* m_container;
};

} // namespace mirovanti
