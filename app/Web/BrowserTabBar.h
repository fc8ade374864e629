#pragma once

#include "app/Models/BrowserTab.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

namespace mirovanti {

class BrowserTabChip;
class SymbolButton;
class WebRegistry;

// The strip of tabs above a browser pane: a chip per tab with its caption,
// spinner or symbol, the driving agent's badge and a close button; a button
// for a new tab; the host's own view at the leading end; and a way back to
// the profile the driving agent works in. Titles and loading states come
// from the tabs' live pages in the registry.
class BrowserTabBar : public QWidget {
    Q_OBJECT
public:
    struct AwayProfile {
        QString name;
        std::function<void()> switchBack;
    };
    struct Inputs {
        std::vector<BrowserTab> tabs;
        std::optional<QUuid> selectedID;
        QColor tint;
        // Tab id -> the key of the agent driving it (may be empty).
        QHash<QUuid, QString> agentTabs;
        bool isCompact = false;
        // Whether the new-tab key adds a tab where the bar is shown.
        bool namesNewTabKey = true;
        std::optional<QString> agentDriver;
        std::optional<QColor> driverTint;
        std::optional<AwayProfile> awayProfile;
    };

    explicit BrowserTabBar(WebRegistry& registry, QWidget* parent = nullptr);

    std::function<void(const QUuid&)> onSelect;
    std::function<void(const QUuid&)> onClose;
    std::function<void()> onNew;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The host's view before the tabs, with a divider; the bar takes it.
    void setLeading(QWidget* view);

    // What it shows, for its host and tests.
    BrowserTabChip* chip(const QUuid& tabID) const;
    QAbstractButton* newTabButton() const;
    // None while there is no away profile.
    QAbstractButton* awayButton() const;
    QScrollArea* strip() const { return m_strip; }

    // The title without a leading unread count: "(3) Inbox" is "Inbox".
    static QString displayTitle(const QString& title);
    // A tab's caption: the page title without its unread count, else the
    // address's host, else the address.
    static QString tabTitle(const std::optional<QString>& pageTitle, const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshChips();
    void refreshChip(const QUuid& tabID);
    // What the shown bar holds, for a driver from outside: captions, the selected one in brackets.
    void noteTabs() const;
    void centreSelection();

    WebRegistry& m_registry;
    Inputs m_inputs;
    QHBoxLayout* m_row;
    QWidget* m_leading;
    QHBoxLayout* m_leadingRow;
    QWidget* m_chipRow;
    QHBoxLayout* m_chips;
    QScrollArea* m_strip;
    SymbolButton* m_new;
    QAbstractButton* m_away;
    QHash<QUuid, BrowserTabChip*> m_chipByTab;
    QPointer<QWidget> m_leadingView;
    bool m_centrePending = false;
};

} // namespace mirovanti
