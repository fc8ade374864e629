#pragma once

#include "app/Design/DesignMigration.h"
#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"
#include "core/Design/WorkDesignContext.h"

#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class DesignWorkspace;
class HarnessDesignPreview;
class SideCardFrame;
class SymbolButton;

// The Work project's design beside its conversation: a picker that links one
// of the project's designs (or keeps a link to an older app-level design),
// the link filled in automatically while the project has none, and a live
// preview of the linked design's artboards. While expanded it reloads the
// design list every 3 seconds; the preview is prepared again only when the
// design, the workspace's selection or the design's folder changed.
class HarnessDesignPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickInterval = 3000;

    // What the panel reads and calls; the session pane fills it from the
    // app's stores, tests with fakes.
    struct Services {
        DesignWorkspace* workspace = nullptr;
        QString hostID;
        bool isRemote = false;
        // The project's folder with its symbolic links resolved.
        QString resolvedWorkRoot;
        // The project store's link; none unlinks.
        std::function<QFuture<void>(const std::optional<WorkDesignContext>&, const std::optional<QString>& legacyRoot)>
            setDesignProject;
        // The project's link as the store holds it now.
        std::function<std::optional<QUuid>()> linkedID;
        // The studio's saved selection of the project.
        std::function<std::optional<QUuid>()> savedSelection;
        // The older app-level designs no Work project claims; throws what the migration throws.
        std::function<std::vector<DesignProject>()> unlinked;
        std::function<QString(const DesignProject&)> sourceRoot;
        // The person unlinked the design: nothing is linked automatically until a design is chosen again.
        std::function<bool()> userUnlinked;
        // Whether the 3-second timer runs; tests tick by hand.
        bool ticks = true;
    };

    HarnessDesignPanel(const Project& project, PanelBinding isExpanded, PanelBinding isWide, Services services,
                       std::function<QWidget*()> makeCard, QWidget* parent = nullptr);

    // Choosing a design, listing the designs again and building the preview; each answers once it has ended.
    QFuture<void> select(const std::optional<QUuid>& designID);
    QFuture<void> refresh();
    QFuture<void> preparePreview();
    // One tick of the 3-second timer.
    void tick();

    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& previewRoot() const { return m_previewRoot; }
    bool isSaving() const { return m_saving; }
    // The design the picker shows: the link, else the studio's saved selection, when listed.
    std::optional<DesignProject> selectedProject() const;

    QWidget* card() const { return m_card; }
    QComboBox* picker() const { return m_picker; }
    QLabel* errorText() const { return m_errorText; }
    QAbstractButton* retryButton() const { return m_retry; }
    HarnessDesignPreview* preview() const { return m_preview; }
    QWidget* placeholder() const { return m_placeholder; }
    SymbolButton* wideButton() const { return m_wide; }
    SymbolButton* foldButton() const { return m_fold; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    void fillPicker(QComboBox* picker);
    void selectedChanged();
    void setError(const std::optional<QString>& error);
    std::optional<QUuid> chosenID() const;

    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    Services m_services;
    std::function<QWidget*()> m_makeCard;
    QTimer m_ticks;

    std::vector<DesignProject> m_unlinked;
    std::optional<QString> m_previewRoot;
    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_refreshing = false;
    QFuture<void> m_refresh; // the running refresh's end
    std::optional<QUuid> m_previewID;
    // The selected design the last preparation was started for.
    std::optional<QUuid> m_preparedFor;
    bool m_seenSelection = false;

    QWidget* m_card = nullptr;
    SideCardFrame* m_frame = nullptr;
    QComboBox* m_picker = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QAbstractButton* m_retry = nullptr;
    QVBoxLayout* m_content = nullptr;
    HarnessDesignPreview* m_preview = nullptr;
    QWidget* m_placeholder = nullptr;
    QComboBox* m_placeholderPicker = nullptr;
    SymbolButton* m_wide = nullptr;
    SymbolButton* m_fold = nullptr;
};

} // namespace mirovanti
