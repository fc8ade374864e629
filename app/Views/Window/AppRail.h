#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace mirovanti {

class AccountMenuButton;
class AppLauncherButton;
class BuildJobsBadge;
class RailStats;
class SectionTile;

// The narrow column at the window's leading edge while the sidebar is
// folded away: the brand mark that opens the launcher, the button that
// brings the sidebar back, a tile per pinned section, and at the bottom the
// build badge, the machine's statistics and the account's button. 56 points
// wide whatever it holds.
class AppRail : public QWidget {
public:
    static constexpr int railWidth = 56;

    AppRail(std::function<void()> onToggleSidebar, bool isSidebarExpanded, bool showsSettings, QWidget* parent = nullptr);
    ~AppRail() override;

    AppLauncherButton* brandMark() const { return m_brand; }
    // None without a sidebar action.
    QAbstractButton* toggleButton() const { return m_toggle; }
    // One per pinned section, checked while its section is shown.
    const std::vector<QAbstractButton*>& sectionButtons() const { return m_sections; }
    // None without the settings.
    AccountMenuButton* accountButton() const { return m_account; }
    // None while the sidebar is open.
    BuildJobsBadge* buildBadge() const { return m_badge; }
    // Shown only with the sidebar folded away and "showRailStats" on.
    RailStats* stats() const { return m_stats; }
    bool showsStats() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildSections();
    void refreshChecked();
    void refreshStats();
    // Notes where the control is, under `key`, as it moves, shows and hides.
    void follow(QWidget* control, const QString& key);

    bool m_sidebarExpanded;
    QVBoxLayout* m_column;
    AppLauncherButton* m_brand;
    QAbstractButton* m_toggle = nullptr;
    QVBoxLayout* m_sectionColumn;
    std::vector<QAbstractButton*> m_sections;
    BuildJobsBadge* m_badge = nullptr;
    AccountMenuButton* m_account = nullptr;
    RailStats* m_stats = nullptr;
    QWidget* m_statsDivider = nullptr;
    std::vector<QString> m_followed;
};

} // namespace mirovanti
