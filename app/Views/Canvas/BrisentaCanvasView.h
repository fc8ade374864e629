#pragma once

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaPublish.h"
#include "core/Brisenta/BrisentaArtboard.h"
#include "core/Brisenta/BrisentaCanvasLoading.h"
#include "core/Brisenta/BrisentaPages.h"
#include "core/Brisenta/BrisentaTheme.h"
#include "core/Foundation/NewestAnswer.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class BrisentaCanvas;
class BrisentaCanvasPageBar;
class BrisentaCloud;
class BrisentaDesignTerminals;
class BrisentaIndex;
class BrisentaPicker;
class BrisentaPickerOverlay;
class BrisentaShots;
class BrisentaTeamPanel;
class BrisentaWorkspace;
class SettingsModalSurface;

// The screen of one open canvas project: the identity bar (name, pills,
// "Share", "Export"), the page bar, and the plane of the page's artboards
// with the canvas controls, or the empty state; the agent's pick lies over
// it, and the team panel with the public link opens in a sheet. It reloads
// the design folder when first shown and on every revision of the
// workspace. A new project gets a new screen. Main thread.
class BrisentaCanvasView : public QWidget {
    Q_OBJECT
public:
    // Where the screen's data goes and comes from; the app's are the shared ones.
    struct Services {
        BrisentaWorkspace& workspace;
        BrisentaShots& shots;
        BrisentaIndex& index;
        BrisentaPicker& picker;
        BrisentaPublish& publish;
        BrisentaCloud& cloud;
        // The design agents' terminals, where an inspect pick goes.
        BrisentaDesignTerminals& terminals;
    };

    // Over the canvas workspace and the app's shared shots, memory, picker,
    // publishing, account and design agents.
    BrisentaCanvasView(BrisentaProject project, BrisentaWorkspace& workspace, QWidget* parent = nullptr);
    BrisentaCanvasView(BrisentaProject project, Services services, QWidget* parent = nullptr);
    ~BrisentaCanvasView() override;

    const BrisentaProject& project() const { return m_project; }
    QString designDir() const;

    // Everything again from the design folder, read off the window's thread,
    // then to the shots and the memory; the newest reload's answer is shown.
    void reload();

    const std::vector<BrisentaArtboard>& artboards() const { return m_artboards; }
    const std::optional<QString>& library() const { return m_library; }
    const BrisentaPagesDoc& pages() const { return m_pages; }
    const std::optional<QString>& activePage() const { return m_activePage; }
    BrisentaDevice device() const { return m_device; }
    BrisentaCanvasMode mode() const { return m_mode; }
    bool designSystemView() const { return m_designSystemView; }
    const std::optional<BrisentaPublishRecord>& publishRecord() const { return m_publishRecord; }
    bool isPublishing() const { return m_isPublishing; }
    // Why the last publish, withdrawal or read of the link failed; shown in the team sheet.
    const std::optional<QString>& publishFailure() const { return m_publishFailure; }
    // What the plane shows: the page's artboards at their measured heights.
    std::vector<BrisentaArtboard> shown() const;
    bool hasDesignSystem() const;

    // The plane while there is something to show.
    BrisentaCanvas* plane() const { return m_plane; }
    BrisentaCanvasPageBar* pageBar() const { return m_pageBar; }
    // Where an unreadable pages file was kept, shown under the page bar.
    QLabel* pagesNotice() const { return m_pagesNotice; }
    BrisentaPickerOverlay* overlay() const { return m_overlay; }
    // The team sheet while it is open.
    SettingsModalSurface* teamSheet() const;

    void publishCanvas();

Q_SIGNALS:
    // A reload's answer is shown.
    void reloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildIdentityBar(QVBoxLayout* column);
    QWidget* buildControls();
    void refreshControls();
    void refreshIdentity();
    // Plane or empty state, with the page's artboards; once per event-loop turn.
    void scheduleRefresh();
    void refresh();
    void setDevice(BrisentaDevice device);
    void setMode(BrisentaCanvasMode mode);
    void noteControls() const;
    void setDesignSystemView(bool on);
    void selectPage(const std::optional<QString>& id);
    void addPage();
    void deletePage(const BrisentaPage& page);
    void commitPageRename(const BrisentaPage& page, const QString& draft);
    void savePages();
    void openTeam();
    void closeTeam();
    void unpublish();
    // The stored record, after a publish or an unpublish ended, however.
    void readRecord();
    void setPublishFailure(const std::optional<QString>& failure);
    void applyColours();
    // An element picked in the inspect mode, typed into the project's design agent.
    void tellAgent(const QString& artboardID, const QVariantMap& info);

    BrisentaProject m_project;
    Services m_services;
    QString m_designDir;
    NewestAnswer m_folderReads;
    // Page edits since a reload was asked make its pages stale.
    NewestAnswer m_pagesAnswers;
    std::vector<BrisentaArtboard> m_artboards;
    // Read at each reload; the row is laid out again for every page shown.
    BrisentaLayout m_layout;
    std::optional<QString> m_library;
    BrisentaTheme m_theme = BrisentaTheme::defaultTheme();
    BrisentaPagesDoc m_pages;
    std::optional<QString> m_activePage;
    BrisentaDevice m_device = BrisentaDevice::desktop;
    BrisentaCanvasMode m_mode = BrisentaCanvasMode::hand;
    bool m_designSystemView = false;
    std::optional<BrisentaPublishRecord> m_publishRecord;
    bool m_isPublishing = false;
    std::optional<QString> m_publishFailure;
    bool m_started = false;
    bool m_refreshPending = false;
    // Answers of record reads that a later one overtook are dropped.
    int m_recordReads = 0;

    QVBoxLayout* m_column = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_count = nullptr;
    QWidget* m_synced = nullptr;
    QWidget* m_running = nullptr;
    BrisentaCanvasPageBar* m_pageBar = nullptr;
    QWidget* m_pageBarRow = nullptr;
    QLabel* m_pagesNotice = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_controls = nullptr;
    QList<QAbstractButton*> m_modeButtons;
    QList<QAbstractButton*> m_deviceButtons;
    QAbstractButton* m_designSystemButton = nullptr;
    BrisentaCanvas* m_plane = nullptr;
    QWidget* m_empty = nullptr;
    BrisentaPickerOverlay* m_overlay = nullptr;
    QPointer<SettingsModalSurface> m_teamSheet;
    BrisentaTeamPanel* m_teamPanel = nullptr;
};

} // namespace mirovanti
