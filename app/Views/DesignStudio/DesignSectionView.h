#pragma once

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;

namespace mirovanti {

class Defaults;
class DesignAgentChat;
class DesignAgentSessions;
class DesignMigration;
class DesignProjectNavigation;
class DesignProjectsWelcome;
class DesignWorkspace;
class ResizeHandle;

// One design workspace as a section: on the left its projects or, once a
// design is open, that design's agent chat; a divider whose share of the
// width is kept; on the right the design's studio or a welcome. It presents
// the new-design sheet, keeps whether the projects or a design are shown,
// and tells the design's chat sessions whether they are on screen.
class DesignSectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr double chatMinimum = 280;
    // Left for the handle and the studio.
    static constexpr double studioMinimum = 360;
    static inline const QString fractionKey = QStringLiteral("designAgentFraction");

    // The views the section shows but does not make itself, each built when
    // it comes on screen.
    struct Panes {
        // The left column at the projects level.
        std::function<QWidget*(DesignSectionView& section)> projects;
        // The open design's studio, right of the chat.
        std::function<QWidget*(DesignSectionView& section)> studio;
        // The new-design sheet, not yet shown; `onCreate` takes the new design's id.
        std::function<QDialog*(DesignSectionView& section, std::function<void(const QUuid&)> onCreate)> newProjectSheet;
        // The folders a design's delete never moves to the Trash, for the open design's actions.
        std::function<QStringList()> protectedFolders;
    };
    // Plain lists, preview and name sheet.
    static Panes plainPanes();

    // A stored share that is not a finite number above 0 counts as 1/3.
    static double usableFraction(double stored);
    // The left column's width in a section `width` wide.
    static double leftWidth(double width, double fraction);
    // The share after the divider moved `dx` to the right.
    static double draggedFraction(double width, double fraction, double dx);

    DesignSectionView(DesignWorkspace& workspace, bool refreshAccounts, bool isVisible, Defaults& defaults,
                      DesignMigration* migration, std::function<void(const QUuid&)> onOpenLegacy,
                      bool allowsLegacyDeletion, Panes panes = plainPanes(), QWidget* parent = nullptr);
    ~DesignSectionView() override;

    DesignWorkspace& workspace() const { return m_workspace; }
    DesignProjectNavigation& navigation() const { return *m_navigation; }
    DesignMigration* migration() const { return m_migration; }
    const std::function<void(const QUuid&)>& onOpenLegacy() const { return m_onOpenLegacy; }
    bool allowsLegacyDeletion() const { return m_allowsLegacyDeletion; }
    bool refreshAccounts() const { return m_refreshAccounts; }

    // Whether the section is the visible content of its window.
    bool sectionVisible() const { return m_visible; }
    void setSectionVisible(bool visible);
    // The project level, a selected session and the current design's folder
    // present, or gone while that design was shown.
    bool showsDesign() const;
    double fraction() const;

    // How the sessions learn they are on or off screen; the sessions' own call unless replaced.
    std::function<void(DesignAgentSessions& sessions, bool onScreen)> reportOnScreen;

    void showNewProjectSheet();
    bool showingNewProjectSheet() const { return m_sheet != nullptr; }
    QDialog* newProjectSheet() const { return m_sheet; }
    // Back to the projects, as the chat's back control does.
    void goBack();

    QWidget* leftColumn() const { return m_left; }
    QWidget* rightColumn() const { return m_right; }
    // The open design's chat; none at the projects level.
    DesignAgentChat* chat() const;
    // The welcome; none with a design open.
    DesignProjectsWelcome* welcome() const;
    ResizeHandle* handle() const { return m_handle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relayout();
    // Rebuilds the columns whose content changed.
    void follow();
    void report(bool onScreen);
    void takeNewProjectRequest();
    void applicationActivated();
    bool currentMissing() const;

    DesignWorkspace& m_workspace;
    bool m_refreshAccounts;
    bool m_visible;
    Defaults& m_defaults;
    DesignMigration* m_migration;
    std::function<void(const QUuid&)> m_onOpenLegacy;
    bool m_allowsLegacyDeletion;
    Panes m_panes;
    std::unique_ptr<DesignProjectNavigation> m_navigation;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
    ResizeHandle* m_handle;
    QPointer<QDialog> m_sheet;
    // What the columns were built for: a design shown, and the chat's session.
    std::optional<bool> m_builtShowsDesign;
    QUuid m_builtSession;
    QUuid m_reportedSession;
    bool m_shown = false;
};

} // namespace mirovanti
