#pragma once

#include "app/Views/Storage/StorageRoute.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace mirovanti {

class StorageCleanupSheet;
class StorageDrillDownView;
class StorageOverviewView;
class StorageStore;
class SettingsModalSurface;

// The Storage section: the overview or a drill-down on the app surface and, over it whenever
// the store holds a pending cleanup, the sheet that confirms it; closing the
// sheet clears the pending cleanup. A new root starts at the overview.
class StorageRootView : public QWidget {
public:
    explicit StorageRootView(StorageStore& store, QWidget* parent = nullptr);

    const StorageRoute& route() const { return m_route; }
    // Shows the route's page; one with the same key keeps its page and its state.
    void setRoute(StorageRoute route);
    // The page shown: the overview, else the drill-down.
    StorageOverviewView* overview() const;
    StorageDrillDownView* drillDown() const;
    // The sheet while one is shown.
    StorageCleanupSheet* sheet() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followPending();
    void dismissSheet();

    StorageStore& m_store;
    StorageRoute m_route;
    QPointer<QWidget> m_page;
    QPointer<StorageCleanupSheet> m_sheet;
    QPointer<SettingsModalSurface> m_surface;
};

} // namespace mirovanti
