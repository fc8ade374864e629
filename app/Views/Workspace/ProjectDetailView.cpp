/*
 * Shows one project as a header over a stack of layers that share a single grid cell: the content
 * of the current view mode, the design studio and the meeting. The workspace object holds the
 * state; its change signal runs refresh, which rebuilds the mode content only when project or mode
 * differ and then decides which layer is visible. Its sheet signal replaces the open dialog. Mode
 * content is thrown away on a switch, while studio and meeting layers are built when first needed
 * and kept until the project is set again.
 */
#include "app/Views/Workspace/ProjectDetailView.h"
#include "app/Widgets/DialogCard.h"

#include "app/Team/TeamPresence.h"

#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Views/DesignStudio/WorkDesignStudio.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/ProjectHost.h"

#include "app/Style/SystemStyle.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Views/TerminalCard/CommandPromptSheet.h"
#include "app/Views/Workspace/MainWindowSeams.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/SignIn/SignInSheets.h"
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/Workspace/SessionTabBar.h"
#include "app/Views/Workspace/TerminalArea.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/MeetRoom/MeetSectionView.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebRegistry.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

namespace mirovanti {

// Members are initialised in the order of their declaration, so m_workspace has to be declared
// before m_header, whose constructor receives the workspace by reference.
ProjectDetailView::ProjectDetailView(ProjectStore& store, TerminalRegistry& terminals, WebRegistry& web,
                                     AppSettings& settings, bool refreshAccounts, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_workspace(new ProjectWorkspace(store, terminals, web, settings, refreshAccounts, this))
    , m_header(new ProjectHeader(*m_workspace, settings, this))
    , m_layers(new QWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_layers, 1);
    m_header->setVisible(settings.useInsetWorkspace());
    // The signal carries the changed key. The header depends on one key only, but the editor's
    // token draws on several settings, so it is recomputed for every key.
    connect(&settings, &AppSettings::changed, this, [this, &settings](const QString& key) {
        if (key == QLatin1String("useInsetWorkspace"))
            m_header->setVisible(settings.useInsetWorkspace());
        if (m_editorPane)
            m_editorPane->setAppearanceToken(editorAppearanceToken());
    });
    auto* stack = new QGridLayout(m_layers);
    stack->setContentsMargins(0, 0, 0, 0);
    connect(m_workspace, &ProjectWorkspace::changed, this, &ProjectDetailView::refresh);
    connect(m_workspace, &ProjectWorkspace::sheetChanged, this, &ProjectDetailView::presentSheet);
}

ProjectDetailView::~ProjectDetailView() = default;

void ProjectDetailView::setProjectID(const QUuid& projectID)
{
    // The workspace takes the new id first, because refresh below reads the project back from it.
    // The layer pointers must be null by then, as refreshLayers builds a layer only where there is
    // none.
    m_workspace->setProjectID(projectID);
    // Another project gets its own layers, built anew as it opens them.
    delete m_studioLayer;
    m_studioLayer = nullptr;
    delete m_meetLayer;
    m_meetLayer = nullptr;
    refresh();
}

void ProjectDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The workspace is told it is visible before the refresh, so the refresh reads its state after
    // that; hideEvent is the counterpart.
    m_workspace->appear();
    refresh();
}

void ProjectDetailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_workspace->disappear();
}

void ProjectDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A switch between light and dark arrives as a palette change and not as a setting, so the
    // token is renewed here too.
    if (event->type() == QEvent::PaletteChange && m_editorPane)
        m_editorPane->setAppearanceToken(editorAppearanceToken());
}

QString ProjectDetailView::editorAppearanceToken() const
{
    // Every setting the editor's colours and font come from, and light or dark.
    const AppSettings& settings = m_settings;
    // Equal settings give equal tokens, and a change in one part changes the string. Theme "T",
    // font "F", size 13, app background and dark give "T|F|13|surface|dark".
    return QStringList {settings.themeName(), settings.fontName(), QString::number(settings.fontSize()),
                        settings.terminalUsesAppBackground() ? QStringLiteral("surface") : QStringLiteral("theme"),
                        colorScheme(palette()) == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")}
        .join(QLatin1Char('|'));
}

void ProjectDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// Runs on every workspace change, on show and on a new project id, so it has to be repeatable. The
// order matters: the mode content is settled first, then its parts are updated, and the layers
// come last because they may have to hide content that was just built.
void ProjectDetailView::refresh()
{
    const auto project = m_workspace->project();
    // A team project on this machine keeps its presence connection while it
    // is shown: made, replaced or forgotten as its team, folder or the
    // account's token change.
    if (project && !project->hostID)
        TeamPresence::presence(project->id, project->path, project->teamID.value_or(QString()));
    // While project and mode stay the same, the widgets are kept and only updated, so they do not
    // lose their state. Without a project the rebuild just clears the content.
    if (!project || project->viewMode != m_contentMode || project->id != m_contentProject)
        rebuildModeContent();
    if (m_sessionTabBar)
        m_sessionTabBar->refresh();
    if (m_terminalArea)
        m_terminalArea->refresh();
    if (m_browserSurface && project)
        m_browserSurface->setProjectTint(project->tint);
    refreshLayers();
}

void ProjectDetailView::rebuildModeContent()
{
    // The content being replaced may be running the event that replaced it.
    if (m_modeContent) {
        // Deletion waits for the event loop, so the old content is hidden at once and does not
        // show in the same cell as its successor.
        m_modeContent->hide();
        m_modeContent->deleteLater();
    }
    // The other four widgets live inside the old content and go with it. After the switch below,
    // only those of the current mode are set, so a null pointer elsewhere means another mode is
    // shown.
    m_modeContent = nullptr;
    m_terminalArea = nullptr;
    m_sessionTabBar = nullptr;
    m_browserSurface = nullptr;
    m_editorPane = nullptr;
    const auto project = m_workspace->project();
    // Recorded before the early return, so that refresh compares against what was really built,
    // including nothing at all.
    m_contentMode = project ? std::optional(project->viewMode) : std::nullopt;
    m_contentProject = project ? project->id : QUuid();
    if (!project)
        return;

    m_modeContent = new QWidget(m_layers);
    auto* column = new QVBoxLayout(m_modeContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    switch (project->viewMode) {
    case ProjectViewMode::terminals:
        m_sessionTabBar = new SessionTabBar(*m_workspace, m_modeContent);
        m_terminalArea = new TerminalArea(*m_workspace, m_modeContent);
        column->addWidget(m_sessionTabBar);
        column->addWidget(m_terminalArea, 1);
        break;
    case ProjectViewMode::browser: {
        ProjectStore& store = m_workspace->store();
        // When no browser can be made for the project, the mode content stays an empty widget and
        // m_browserSurface stays null.
        if (auto browser = ProjectBrowser::make(store, m_workspace->web(), project->id)) {
            m_browserSurface = new BrowserSurface(std::make_shared<ProjectBrowser>(*browser),
                                                  {project->tint, nullptr, {}, true, true}, m_workspace->web(),
                                                  m_modeContent);
            for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::generalChanged,
                                &ProjectStore::agentBrowserTabsChanged})
                m_browserSurface->follow(&store, signal);
            column->addWidget(m_browserSurface);
        }
        break;
    }
    case ProjectViewMode::editor:
        m_editorPane = new EditorPaneView(m_workspace->store(), *project, editorAppearanceToken(), m_modeContent);
        column->addWidget(m_editorPane);
        break;
    case ProjectViewMode::tasks:
        column->addWidget(new TaskPaneView(m_workspace->store(), *project, m_modeContent));
        break;
    case ProjectViewMode::agent:
        column->addWidget(
            MainWindowSeams::makeSessionPane(m_workspace->store(), *project, brainPresentation, m_modeContent));
        break;
    }
    static_cast<QGridLayout*>(m_layers->layout())->addWidget(m_modeContent, 0, 0);
    // Shown for now; refreshLayers, which refresh calls afterwards, hides it again if the studio
    // or a meeting is open.
    m_modeContent->show();
}

// Null outside the browser mode, as is webPane, so callers have to check.
BrowserTabBar* ProjectDetailView::browserTabBar() const
{
    return m_browserSurface ? m_browserSurface->tabBar() : nullptr;
}

WebPaneView* ProjectDetailView::webPane() const { return m_browserSurface ? m_browserSurface->pane() : nullptr; }

void ProjectDetailView::refreshLayers()
{
    const bool studio = m_workspace->isStudioOpen();
    const bool meeting = m_workspace->isMeetingOpen();
    const QUuid id = m_workspace->projectID();
    auto* stack = static_cast<QGridLayout*>(m_layers->layout());
    // The layer is needed when the studio is open now or the project is listed as having had it
    // opened. In the second case it is built hidden, for instance on coming back to a project
    // whose studio was used before.
    if (!m_studioLayer && m_workspace->project() && (studio || m_workspace->openedDesignProjects().contains(id))) {
        const Project shown = *m_workspace->project();
        const std::shared_ptr<ProjectHost> host = ProjectStore::host(shown);
        m_studioLayer = new WorkDesignStudio(shown, host, WorkDesignStudioController::shared(),
                                             m_workspace->refreshAccounts(), m_workspace->store(),
                                             DesignWorkspace::workspace(shown.path, host, shown.id), Defaults::standard(),
                                             m_layers);
        stack->addWidget(m_studioLayer, 0, 0);
    }
    const std::optional<Project> project = m_workspace->project();
    // The same rule as for the studio: built for an open meeting, or hidden for a project that had
    // one opened.
    if (!m_meetLayer && project && (meeting || m_workspace->openedMeetProjects().contains(id))) {
        m_meetLayer = new MeetSectionView(*project, m_layers);
        stack->addWidget(m_meetLayer, 0, 0);
    }
    // Built layers stay, hidden, and keep their state.
    if (m_modeContent) {
        // The mode content shows only when neither layer is open. Disabling it, children included,
        // also keeps keyboard input from it while it is covered.
        m_modeContent->setVisible(!studio && !meeting);
        m_modeContent->setEnabled(!studio && !meeting);
    }
    if (m_studioLayer) {
        // A meeting wins over the studio: with both open only the meeting shows. Raising the
        // studio first and the meeting last keeps that order even after new mode content was added
        // on top.
        m_studioLayer->setVisible(studio && !meeting);
        m_studioLayer->raise();
    }
    if (m_meetLayer) {
        m_meetLayer->setVisible(meeting);
        m_meetLayer->raise();
    }
}

void ProjectDetailView::presentSheet()
{
    if (m_sheet) {
        // Disconnected before closing, because closing a dialog emits finished, and the handler
        // below could then clear the sheet that is about to be presented.
        m_sheet->disconnect(this);
        m_sheet->close();
        m_sheet->deleteLater();
    }
    const auto& sheet = m_workspace->sheet();
    if (!sheet)
        return;
    // The callbacks hold the workspace pointer directly; both it and the sheets are children of
    // this view.
    ProjectWorkspace* workspace = m_workspace;
    if (sheet->kind == ProjectWorkspace::Sheet::Kind::renameSession) {
        auto* rename = new RenameSheet(QStringLiteral("Rename Session"), workspace->renameText,
                                       [workspace](const QString& name) { workspace->saveSessionRename(name); }, this);
        // Each edit is written back to the workspace, which also supplies the initial text, so a
        // sheet built again starts from the last draft.
        connect(rename, &RenameSheet::textEdited, this, [workspace](const QString& text) { workspace->renameText = text; });
        m_sheet = rename;
    } else if (const auto engine = sheet->signInEngine()) {
        m_sheet = makeSignInSheet(*engine, sheet->profileID, this);
    } else {
        // Every kind other than a rename or a sign-in ends up as the command prompt, so a new kind
        // needs its own branch above.
        auto* prompt = new CommandPromptSheet(workspace->commandText,
                                              [workspace](const QString& command) { workspace->runCommand(command); }, this);
        connect(prompt, &CommandPromptSheet::textEdited, this,
                [workspace](const QString& text) { workspace->commandText = text; });
        m_sheet = prompt;
    }
    // Copied by value, since the workspace may hold another sheet, or none, by the time this
    // dialog finishes.
    const QString identity = sheet->identity();
    connect(m_sheet, &QDialog::finished, this, [this, identity] {
        // Only the sheet this dialog was made for is cleared. If the workspace has moved on from
        // sheet A to sheet B, the end of A's dialog leaves B in place.
        if (m_workspace->sheet() && m_workspace->sheet()->identity() == identity)
            m_workspace->setSheet(std::nullopt);
    });
    // A sign-in sheet is a card over the dimmed window, as the app's other sign-in sheets are.
    if (sheet->signInEngine())
        openAsCard(*m_sheet, *window());
    else
        m_sheet->open();
}

} // namespace mirovanti
