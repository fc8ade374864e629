#pragma once

#include "app/Views/Storage/StorageRoute.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace mirovanti {

class StorageStore;

// The Storage section's landing page, one scrolling column: the error, the
// scan and its progress, the volume, the Full Disk Access warning, the
// agent's proposals, the categories and the largest files, or the empty
// state before the first scan. It removes nothing: every cleanup it offers
// becomes the store's pending one, which the sheet confirms.
class StorageOverviewView : public QWidget {
public:
    // `open` shows another page: a category's, or the scanned folder tree's.
    StorageOverviewView(StorageStore& store, std::function<void(const StorageRoute&)> open, QWidget* parent = nullptr);

    // "~/…" for a path inside the home folder; any other path, the home itself too, as it is.
    static QString abbreviated(const QString& path, const QString& home);
    // The last scan's time as a person says it: "just now", "5 minutes ago", "2 days ago".
    static QString relativeTime(const QDateTime& then, const QDateTime& now);

    bool showsEmpty() const { return m_showEmpty; }
    // What the page shows (tests): its texts, and a visible button by its text or tooltip.
    QStringList texts() const;
    QAbstractButton* button(const QString& textOrTip) const;
    QList<QAbstractButton*> buttons(const QString& textOrTip) const;
    // The rows of the largest files and the cards of the categories shown.
    int fileRowCount() const { return m_fileRows; }
    QStringList categoryTitles() const { return m_categoryTitles; }
    // The card of a category shown, by its title.
    QWidget* categoryCard(const QString& title) const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QString lastScanned() const;
    // Notes where the control is as it moves and shows, for a driver from outside.
    void follow(QWidget* control, const QString& key);
    void noteFollowed() const;
    QWidget* errorBanner(QWidget* parent);
    QWidget* scanBar(QWidget* parent);
    QWidget* volumeBar(QWidget* parent);
    QWidget* fullDiskAccessBanner(QWidget* parent);
    QWidget* proposals(QWidget* parent);
    QWidget* categories(QWidget* parent);
    QWidget* largestFiles(QWidget* parent);
    QWidget* emptyState(QWidget* parent);

    StorageStore& m_store;
    std::function<void(const StorageRoute&)> m_open;
    QString m_home;
    bool m_showEmpty = false;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_column;
    QPointer<QLabel> m_lastScanned;
    int m_fileRows = 0;
    QStringList m_categoryTitles;
    std::vector<QPointer<QWidget>> m_followed;
    std::vector<QPointer<QWidget>> m_categoryCards;
};

} // namespace mirovanti
