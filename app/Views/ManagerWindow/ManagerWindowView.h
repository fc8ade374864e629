#pragma once

// The manager window: a strip of project chips (tint, name, branch, changed
// files, a mark while a terminal runs) above the manager's chat. The strip
// refreshes when the window is shown and 20 s after each refresh while it
// stays shown; nothing runs while it is hidden.

#include "app/Harness/Commands/ManagerOverview.h"

#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace mirovanti {

class AgentChatView;
class ProjectStore;

class ManagerWindowView : public QWidget {
    Q_OBJECT
public:
    explicit ManagerWindowView(ProjectStore& store, ManagerOverview::HostLookup hostFor = {},
                               QWidget* parent = nullptr);

    static constexpr int refreshInterval = 20000;
    // The manager chat's tint.
    static constexpr TintColor tint = TintColor::purple;

    ManagerOverview& overview() { return *m_overview; }
    // The chips shown, one text each: name, then branch, changed count and "running" when shown.
    QStringList chipTexts() const;
    // Whether the next refresh is waiting for its time.
    bool refreshPlanned() const { return m_next.isActive(); }
    // The manager's chat below the chips.
    AgentChatView* chat() const { return m_chat; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshNow();
    void showRows();

    ProjectStore& m_store;
    ManagerOverview* m_overview;
    QTimer m_next;
    bool m_refreshing = false;
    QHBoxLayout* m_chips = nullptr;
    QLabel* m_empty = nullptr;
    AgentChatView* m_chat = nullptr;
};

} // namespace mirovanti
