#pragma once

#include "app/Design/DesignMigration.h"
#include "app/Design/DesignProjectCardData.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QAbstractButton;
class QToolButton;
class QVBoxLayout;

namespace mirovanti {

class Defaults;
class DesignProjectActionPresentation;
class DesignProjectCard;
class DesignProjectNavigation;
class DesignShots;
class DesignWorkspace;
struct DesignProjectAction;

// The earlier design folders found inside the Work project, each with
// "Continue", or "Moving…" while it is the one being continued.
class EarlierDesignsSection : public QWidget {
    Q_OBJECT
public:
    EarlierDesignsSection(const std::vector<DesignMigration::Earlier>& designs, bool migrating,
                          const std::optional<QString>& continuingPath,
                          std::function<void(const DesignMigration::Earlier&)> onContinue, QWidget* parent = nullptr);

    // The Continue buttons, one per row that is not moving.
    std::vector<QAbstractButton*> continueButtons() const;
};

// The projects level of a design studio: a header with "New Project", an
// error line, and the designs as a grid of cards in the navigation's order.
// Over a Work project's catalog, with a migration given, it also offers the
// older designs: earlier design folders inside the project, app-level
// designs that belong to it (to move in, or dismiss) and those that belong
// to no project ("Unlinked").
class DesignProjectsView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<void()> onNewProject;
        DesignMigration* migration = nullptr;
        std::function<void(const QUuid&)> onOpenLegacy;
        bool allowsLegacyDeletion = false;
        // The registered projects' folders on the designs' machine, never moved to the Trash.
        std::function<QStringList()> protectedFolders;
    };

    DesignProjectsView(DesignWorkspace& workspace, DesignProjectNavigation& navigation, DesignShots& shots,
                       Defaults& defaults, Inputs inputs, QWidget* parent = nullptr);
    ~DesignProjectsView() override;

    // "workDesignMigrationDismissed." + the Work project's id, or "legacy".
    QString dismissalKey() const;
    const std::vector<DesignProject>& candidates() const { return m_candidates; }
    const std::vector<DesignProject>& unlinked() const { return m_unlinked; }
    const QSet<QUuid>& dismissed() const { return m_dismissed; }
    const std::optional<QString>& migrationError() const { return m_migrationError; }
    const std::vector<DesignMigration::Earlier>& earlier() const { return m_earlier; }
    bool isMigrating() const { return m_migrating; }
    bool isSelecting() const { return m_selecting; }

    void refresh();
    void refreshMigration();
    void migrate(const DesignProject& project);
    void dismiss(const DesignProject& project);
    void continueEarlier(const DesignMigration::Earlier& earlier);
    void open(const DesignProject& project);

    // What is on screen, for tests and the driver.
    std::vector<DesignProjectCard*> cards() const;
    QLabel* errorLine() const { return m_errorLine; }
    QLabel* emptyNotice() const { return m_empty; }
    QToolButton* legacyMenu() const { return m_legacyMenu; }
    QWidget* newProjectButton() const { return m_newProject; }
    QWidget* suggestionRows() const { return m_suggestions; }
    QWidget* unlinkedGroup() const { return m_unlinkedGroup; }
    EarlierDesignsSection* earlierSection() const { return m_earlierSection; }
    DesignProjectActionPresentation& presentation() const { return *m_presentation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void discoverEarlier();
    void rebuild();
    void rebuildCards();
    // What a card reads on this machine: a server's design only from its mirror.
    QString cardRoot(const QUuid& id) const;
    void rebuildSuggestions();
    void rebuildUnlinked();
    void rebuildEarlier();
    void showError();
    void request(const DesignProjectAction& action);
    void notePlaces();

    DesignWorkspace& m_workspace;
    DesignProjectNavigation& m_navigation;
    DesignShots& m_shots;
    Defaults& m_defaults;
    Inputs m_inputs;

    std::vector<DesignMigration::Earlier> m_earlier;
    std::optional<QString> m_continuingPath;
    std::vector<DesignProject> m_candidates;
    std::vector<DesignProject> m_unlinked;
    QSet<QUuid> m_dismissed;
    std::optional<QString> m_migrationError;
    bool m_migrating = false;
    bool m_selecting = false;
    std::map<QUuid, DesignProjectCardData> m_metadata;
    // The folders of the cards that read "Folder missing", awaited so the cards follow their return.
    std::vector<std::unique_ptr<class DesignArtboardList>> m_missing;
    int m_scan = 0; // only the newest scan's result is kept
    std::optional<QUuid> m_scannedFor;

    DesignProjectActionPresentation* m_presentation;
    QWidget* m_header;
    QToolButton* m_legacyMenu = nullptr;
    QWidget* m_newProject = nullptr;
    QLabel* m_errorLine;
    QVBoxLayout* m_content;
    QPointer<EarlierDesignsSection> m_earlierSection;
    QWidget* m_suggestions;
    QLabel* m_empty;
    QWidget* m_grid;
    QWidget* m_unlinkedGroup;
    QToolButton* m_unlinkedToggle;
    QWidget* m_unlinkedRows;
};

} // namespace mirovanti
