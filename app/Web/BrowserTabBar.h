#pragma once

#include "app/Models/BrowserTab.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace mirovanti {

// The tab strip of a browser: one tab per page, each closable, and a button
// for a new tab.
class BrowserTabBar : public QWidget {
    Q_OBJECT
public:
    explicit BrowserTabBar(QWidget* parent = nullptr);

    std::function<void(const QUuid&)> onSelect;
    std::function<void(const QUuid&)> onClose;
    std::function<void()> onNewTab;

    void setTabs(const std::vector<BrowserTab>& tabs, const std::optional<QUuid>& selected);
    // The text of a tab: its address's host, else the address.
    static QString title(const BrowserTab& tab);

private:
    QHBoxLayout* m_row;
};

} // namespace mirovanti
