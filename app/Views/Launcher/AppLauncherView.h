#pragma once

#include "app/System/AppSection.h"

#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;

namespace mirovanti {

class AppIcons;
class AppSettings;
class LauncherCell;
class WebAppStore;

// The launcher's content: "Your apps" with the number pinned, a grid of the
// sections' tiles that open and pin them, and with the web sections an
// "Add a site…" row. Opening a tile switches the main window to it and
// closes the launcher; pinning leaves it open.
class AppLauncherView : public QWidget {
public:
    AppLauncherView(WebAppStore& store, AppIcons& icons, AppSettings& settings, bool browserAndStorage,
        std::function<void()> dismiss, std::function<void()> addSite, QWidget* parent = nullptr);

    const std::vector<LauncherCell*>& cells() const { return m_cells; }
    LauncherCell* cell(const AppSection& section) const;
    QString pinnedCountText() const;
    // None without the web sections.
    QAbstractButton* addSiteButton() const { return m_addSite; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void open(const AppSection& section);
    void togglePin(const AppSection& section);

    WebAppStore& m_store;
    AppIcons& m_icons;
    AppSettings& m_settings;
    bool m_browserAndStorage;
    std::function<void()> m_dismiss;
    QLabel* m_count;
    QGridLayout* m_grid;
    std::vector<LauncherCell*> m_cells;
    std::vector<AppSection> m_shown;
    QAbstractButton* m_addSite = nullptr;
    bool m_drawn = false;
};

} // namespace mirovanti
