#pragma once

#include "app/Widgets/SettingsBlocks.h"
#include "core/Web/BrowserImporter.h"

#include <QList>
#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class AppSettings;
class BrowserStore;
class SwitchButton;

// The Browser pane: the address bar's search engine, when background tabs
// unload, whether pinned apps may reload under memory pressure, the stored
// history and bookmarks, and imports from other browsers.
class BrowserSettings : public SettingsForm {
public:
    using Read = std::pair<QList<Bookmark>, QList<HistoryEntry>>;
    // The browsers offered for import; read off the main thread.
    struct Importer {
        std::function<QList<ImportSource>()> sources;
        std::function<Read(const ImportSource&)> read;
    };
    // The other browsers on this computer, by default.
    static Importer installedBrowsers();

    BrowserSettings(AppSettings& settings, BrowserStore& store, Importer importer = installedBrowsers(),
                    QWidget* parent = nullptr);

    QComboBox* searchEnginePicker() const { return m_engine; }
    QComboBox* unloadPicker() const { return m_unload; }
    SwitchButton* pinnedSwitch() const { return m_pinned; }
    QLabel* historyValue() const { return m_history; }
    QLabel* bookmarksValue() const { return m_bookmarks; }
    QAbstractButton* clearHistoryButton() const { return m_clear; }
    const QList<QAbstractButton*>& importButtons() const { return m_importButtons; }
    // Shown only while it has text.
    QLabel* statusLine() const { return m_status; }
    bool importing() const { return m_importing; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSettings();
    void showCounts();
    void showSources();
    void importFrom(const ImportSource& source);
    void setImporting(bool importing);

    AppSettings& m_settings;
    BrowserStore& m_store;
    Importer m_importer;
    qint64 m_historyCount = 0;
    bool m_importing = false;
    QComboBox* m_engine;
    QComboBox* m_unload;
    SwitchButton* m_pinned;
    QLabel* m_history;
    QLabel* m_bookmarks;
    QAbstractButton* m_clear;
    QVBoxLayout* m_sourceRows;
    QList<QAbstractButton*> m_importButtons;
    QLabel* m_status;
};

} // namespace mirovanti
