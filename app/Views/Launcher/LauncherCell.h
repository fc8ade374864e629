#pragma once

#include "app/System/AppSection.h"

#include <QAbstractButton>
#include <functional>

namespace mirovanti {

class AppIcons;
class SectionTile;
class WebAppStore;

// One tile of the launcher: the section's tile over its title. A web app's
// cell carries a pin badge at its corner, shown while hovered or pinned.
class LauncherCell : public QAbstractButton {
public:
    LauncherCell(const AppSection& section, bool isPinned, WebAppStore& store, AppIcons& icons,
        std::function<void()> open, std::function<void()> togglePin, QWidget* parent = nullptr);

    const AppSection& section() const { return m_section; }
    bool isPinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool isHovered() const { return m_hovered; }
    // The badge; none for Work, Browser and Storage.
    QAbstractButton* pinBadge() const { return m_badge; }
    // The badge's symbol: "pin.fill" while pinned, else "pin".
    QString badgeSymbol() const;

    QSize sizeHint() const override { return { 74, 72 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshBadge();

    AppSection m_section;
    QString m_title;
    bool m_pinned;
    bool m_hovered = false;
    SectionTile* m_tile;
    QAbstractButton* m_badge = nullptr;
};

} // namespace mirovanti
