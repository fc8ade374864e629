#pragma once

#include <QWidget>
#include <functional>

namespace mirovanti {

class SymbolButton;

// The narrow column of sections that stands in for the hidden sidebar: the
// control that shows the sidebar again, the built-in sections and pinned web
// apps, and the settings.
class AppRail : public QWidget {
public:
    AppRail(
        std::function<void()> onToggleSidebar, bool isSidebarExpanded, bool showsSettings, QWidget* parent = nullptr);

    SymbolButton* toggleButton() const { return m_toggle; }

private:
    void refresh();

    SymbolButton* m_toggle;
    std::vector<std::pair<QString, SymbolButton*>> m_sections;
};

} // namespace mirovanti
