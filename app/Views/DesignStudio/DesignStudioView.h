#pragma once

#include "app/Design/DesignLivePreview.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Views/DesignStudio/DesignShareButton.h"
#include "app/Views/DesignStudio/DesignStudioModePicker.h"
#include "app/Views/DesignStudio/RemoteDesignMirrorStatus.h"
#include "core/Design/DesignTeam.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

class QStackedLayout;

namespace mirovanti {

class Defaults;
class DesignArtboardList;
class DesignPickerOverlay;
class DesignWorkspace;
class DesignStudioContent;

// The studio of the design a workspace has open: the pane for the folder it
// presents (or, for the app-level designs, the current design's folder), made
// afresh for another folder; over a Work catalog with nothing presented, the
// workspace's service error or a line asking to choose a design.
class DesignStudioView : public QWidget {
    Q_OBJECT
public:
    explicit DesignStudioView(DesignWorkspace& workspace, Defaults& defaults, QWidget* parent = nullptr);

    DesignStudioContent* content() const { return m_content; }
    QLabel* message() const { return m_message; }

    // "1 job", "3 jobs", "4 jobs · 2 running".
    static QString jobTitle(int jobs, int running);
    // "1 asset", "0 assets".
    static QString assetTitle(int assets);

Q_SIGNALS:
    // The person closed a design whose folder went away.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    DesignWorkspace& m_workspace;
    Defaults& m_defaults;
    QStackedLayout* m_stack;
    QLabel* m_message;
    QPointer<DesignStudioContent> m_content;
    QString m_identity;
};

// The pane of one design folder: the live preview of its artboards, the
// sample offer when it has none, or the assets and team pages; the mode and
// the reduced-motion switch are the app's, kept in the user defaults.
class DesignStudioContent : public QWidget {
    Q_OBJECT
public:
    DesignStudioContent(DesignWorkspace& workspace, QString root, Defaults& defaults, QWidget* parent = nullptr);
    ~DesignStudioContent() override;

    const QString& root() const { return m_root; }
    DesignStudioMode mode() const;
    void setMode(DesignStudioMode mode);
    // The selected artboard when listed, else the first; none without artboards.
    std::optional<QString> current() const;
    const std::optional<QString>& sampleError() const { return m_sampleError; }
    void createSample();

    DesignLivePreview* preview() const { return m_preview; }
    QWidget* emptyState() const { return m_empty; }
    // Shown instead of every page while the design's folder is gone.
    QWidget* goneState() const { return m_gone; }
    QAbstractButton* sampleButton() const { return m_sampleButton; }
    QLabel* sampleErrorLine() const { return m_sampleErrorLine; }
    QLabel* pageTitle() const { return m_pageTitle; }
    QAbstractButton* projectMenuButton() const { return m_menuButton; }
    QMenu* projectMenu() const { return m_menu; }
    DesignStudioModePicker* modePicker() const { return m_modePicker; }
    QDialog* exportSheet() const { return m_exportSheet; }
    DesignShareButton* shareButton() const { return m_shareButton; }
    // The server design's shared mirror, retained while the pane is on screen.
    RemoteDesignMirror* mirror() const { return m_mirror; }
    RemoteDesignMirrorStatus* mirrorStatus() const { return m_mirrorStatus; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void artboardsChanged();
    void followCurrent();
    // Where the artboard and the sample button are, and which artboard shows, for the driver.
    void noteState();
    QWidget* makeModePicker();
    // The runner's jobs of this design, read from its folder the first time.
    std::vector<DesignJob> designJobs() const;
    // Whether a job of this design is queued or running, for the team segment's dot.
    bool teamActive() const;
    // The assets or team page's count: "3 assets", "4 jobs · 2 running".
    QString pageTitleText() const;
    QWidget* makeTrailing();
    QWidget* makePage(const QString& title, QWidget* content);
    QWidget* makeEmptyState();
    QWidget* makeGoneState();
    void showSampleError();
    void holdMirror();
    void releaseMirror();
    // Under the preview's or the page's header, centred, so no control is covered.
    void placeMirrorStatus();
    // The preview's or the page's header; none over the sample offer.
    QWidget* shownHeader() const;

    DesignWorkspace& m_workspace;
    QString m_root;
    Defaults& m_defaults;
    DesignArtboardList* m_list;
    std::optional<QString> m_selected;
    std::optional<QString> m_sampleError;
    std::optional<QString> m_lastCurrent;
    bool m_seen = false;

    QWidget* m_body = nullptr;
    QPointer<DesignLivePreview> m_preview;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_gone;
    QPointer<QAbstractButton> m_sampleButton;
    QPointer<QLabel> m_sampleErrorLine;
    QPointer<QLabel> m_pageTitle;
    QPointer<QWidget> m_pageHeader;
    QPointer<QAbstractButton> m_menuButton;
    QPointer<QMenu> m_menu;
    QPointer<DesignStudioModePicker> m_modePicker;
    QPointer<QDialog> m_exportSheet;
    QPointer<DesignShareButton> m_shareButton;
    DesignPickerOverlay* m_overlay = nullptr;
    QPointer<RemoteDesignMirror> m_mirror;
    QPointer<RemoteDesignMirrorStatus> m_mirrorStatus;
};

} // namespace mirovanti
