#pragma once

#include "app/Views/Settings/SettingsPane.h"

#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class SettingsModalCloseButton;
class SettingsSidebar;

// The content of the settings panel: the sidebar, a header with the selected
// pane's title and the close button, and the selected pane, built afresh
// each time it is selected.
class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(SettingsPane selection, QWidget* parent = nullptr);

    QString query() const { return m_query; }
    // Selection follows the search: when the selected pane drops out of the
    // list, the first listed pane is selected.
    void setQuery(const QString& query);
    SettingsPane selection() const { return m_selection; }
    void setSelection(SettingsPane pane);
    std::vector<SettingsPane> visiblePanes() const;

    SettingsSidebar* sidebar() const { return m_sidebar; }
    SettingsModalCloseButton* closeButton() const { return m_close; }
    QString headerTitle() const;
    // The view in the content column: the selected pane, or the no-results page.
    QWidget* paneView() const { return m_pane; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showPane();

    QString m_query;
    SettingsPane m_selection;
    SettingsSidebar* m_sidebar;
    QLabel* m_title;
    QLabel* m_subtitle;
    SettingsModalCloseButton* m_close;
    QVBoxLayout* m_content;
    QWidget* m_pane = nullptr;
    bool m_showingNoResults = false;
};

} // namespace mirovanti
