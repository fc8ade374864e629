#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace mirovanti {

class StorageCleanupSheet;
class StorageOverviewView;
class StorageStore;

// The Storage section: the overview on the app surface and, over it whenever
// the store holds a pending cleanup, the sheet that confirms it; closing the
// sheet clears the pending cleanup. A new root starts at the overview.
class StorageRootView : public QWidget {
public:
    explicit StorageRootView(StorageStore& store, QWidget* parent = nullptr);

    StorageOverviewView* overview() const { return m_overview; }
    // The sheet while one is shown.
    StorageCleanupSheet* sheet() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followPending();

    StorageStore& m_store;
    StorageOverviewView* m_overview;
    QPointer<StorageCleanupSheet> m_sheet;
};

} // namespace mirovanti
