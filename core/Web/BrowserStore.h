#pragma once

// The browser's one model of browsing data: bookmarks, history, the address
// bar's suggestions and completion, the recent pages of the browser menu and
// imports from other browsers, over `BrowserDatabase`. Without a database
// (its file could not be opened) it works with empty lists. Main thread.

#include "core/Foundation/NewestAnswer.h"
#include "core/Web/BrowserDatabase.h"
#include "core/Web/BrowserImporter.h"

#include <QObject>
#include <memory>
#include <optional>

namespace mirovanti {

class BrowserStore : public QObject {
    Q_OBJECT
public:
    struct ImportResult {
        int bookmarks = 0;
        int pages = 0;
    };

    // Over "<support>/browser.sqlite", with the legacy "browser.json" migrated.
    static BrowserStore& shared();
    // Over the given file, or the support folder's when none is given (and
    // only then is the legacy file read).
    explicit BrowserStore(const std::optional<QString>& filePath = std::nullopt, QObject* parent = nullptr);
    ~BrowserStore() override;

    bool hasDatabase() const { return m_database != nullptr; }
    const QList<Bookmark>& bookmarks() const { return m_bookmarks; }
    bool isBookmarked(const QString& url) const;
    // Removes the address's bookmark, or adds one named by the title (else the host).
    void toggleBookmark(const QString& url, const std::optional<QString>& title);

    // One more visit of an http(s) address; other addresses are not recorded.
    void record(const QString& url, const std::optional<QString>& title);
    QList<HistoryEntry> suggestions(const QString& text, int limit);
    std::optional<QString> completion(const QString& text);
    // The 8 newest pages, read once and after each change.
    const QList<HistoryEntry>& recentHistory();
    qint64 historyCount();
    void clearHistory();

    const QList<ImportSource>& importSources();
    // Reads the source in the background, then merges; the outcome goes to
    // `lastImportSummary`. `done` is called once the merge is in.
    void importFrom(const ImportSource& source, std::function<void()> done = {});
    // What an import reads on its worker thread: the importer's bookmarks and history. Tests hold it
    // to land an older import's answer after a newer one's (another browser's files are never waited on).
    using ImportRead = std::pair<QList<Bookmark>, QList<HistoryEntry>>;
    static std::function<ImportRead(const ImportSource&)>& importRead();
    ImportResult merge(const QList<Bookmark>& bookmarks, const QList<HistoryEntry>& history);
    // The progress or outcome of the last import, or that the history file
    // was unreadable and started fresh.
    const std::optional<QString>& lastImportSummary() const { return m_lastImportSummary; }
    void dismissImportSummary();

Q_SIGNALS:
    void changed();

private:
    void openDatabase(const QString& path);
    void migrateLegacyJSONIfNeeded();
    const QList<HistoryEntry>& refreshRecentHistory();
    void reloadBookmarks();

    std::unique_ptr<BrowserDatabase> m_database;
    QList<Bookmark> m_bookmarks;
    std::optional<QList<HistoryEntry>> m_recentCache;
    std::optional<QList<ImportSource>> m_importSources;
    std::optional<QString> m_lastImportSummary;
    NewestAnswer m_importSummaries;
};

} // namespace mirovanti
