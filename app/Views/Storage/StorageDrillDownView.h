#pragma once

#include "app/Views/Storage/StorageRoute.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QMenu;
class QStackedLayout;
class QTableView;

namespace mirovanti {

class StorageDrillDownModel;
class StorageStore;
class StorageText;

// The drill-down page: a category's locations or a folder of the scanned
// tree as a sortable table of names, sizes, shares and dates, under a
// breadcrumb back to the overview. A double-click enters a folder; any row
// that is not protected can go to the confirmation as a move to the Trash.
// It touches no file itself.
class StorageDrillDownView : public QWidget {
public:
    StorageDrillDownView(StorageStore& store, StorageRoute route, std::function<void()> back, QWidget* parent = nullptr);
    ~StorageDrillDownView() override;

    // The node of the subtree with this path, depth first, skipping subtrees that cannot hold it.
    static std::optional<StorageNode> find(const QString& path, const StorageNode& node);

    QTableView* table() const { return m_table; }
    StorageDrillDownModel& model() const { return *m_model; }
    const std::vector<StorageNode>& trail() const { return m_trail; }
    // The crumbs after "Overview": the base title, then a name per node of the full trail.
    QList<QAbstractButton*> crumbs() const;
    // "Overview", which goes back.
    QAbstractButton* backButton() const { return m_backButton; }
    QString summaryText() const;
    bool showsEmptyNote() const;
    // What a row's context menu offers; empty for a path no row has.
    std::unique_ptr<QMenu> menuFor(const QString& path);
    // Enters the folder of the row, as a double-click does; a file does nothing.
    void open(const QString& path);
    void pop(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::vector<StorageNode> fullTrail() const;
    std::optional<StorageNode> current() const;
    QString baseTitle() const;
    void refresh();
    void rebuildCrumbs();

    StorageStore& m_store;
    StorageRoute m_route;
    std::function<void()> m_back;
    QString m_home;
    std::vector<StorageNode> m_trail;
    StorageDrillDownModel* m_model;
    QHBoxLayout* m_crumbRow;
    QList<QAbstractButton*> m_crumbs;
    QAbstractButton* m_backButton = nullptr;
    StorageText* m_summary;
    QStackedLayout* m_pages;
    QTableView* m_table;
    QWidget* m_emptyNote;
    QWidget* m_emptyReveal;
};

} // namespace mirovanti
