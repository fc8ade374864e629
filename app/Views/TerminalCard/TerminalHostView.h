#pragma once

// Shows a terminal session's view inside the app's views: one container that
// keeps the controller's terminal embedded and its background current.

#include <QWidget>
#include <functional>

namespace mirovanti {

class AppSettings;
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
    // The size the terminal shows at here, a factor on the configured font size; set on showing.
    void setFontScale(double scale);

    // The five settings a shown terminal depends on, joined by "|": theme, font,
    // size (always with a fraction), whether it takes the app background, appearance.
    static QString appearanceToken(const AppSettings& settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFontScale();

    TerminalController* m_controller;
    double m_fontScale = 1;
    std::function<void()> m_onFocus;
    TerminalContainerView* m_container;
};

} // namespace mirovanti
