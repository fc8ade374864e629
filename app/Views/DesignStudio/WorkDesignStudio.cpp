/*
 * Hosts the designs of one project and switches between a loading page, an error page, the
 * project's section and a section for an app-level design. The first show starts prepare(), which
 * reloads the catalog and selects a design; refresh() then picks the page from the loading, error
 * and legacy state and builds each section when it is first needed. Once preparation has ended,
 * followSelection() saves the person's choice through the controller, so that the next preparation
 * can select it again.
 */
#include "app/Views/DesignStudio/WorkDesignStudio.h"

#include "app/Design/DesignMigration.h"
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignSectionView.h"
#include "app/Views/DesignStudio/DesignStepEnd.h"
#include "app/Views/DesignStudio/DesignStudioPanes.h"
#include "app/Widgets/Spinner.h"
#include "core/Host/ProjectHost.h"
#include "core/Models/AppPaths.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// The folders of the registered projects on the machine the designs are on.
std::function<QStringList()> projectFolders(ProjectStore& store, std::optional<QString> hostID)
{
    // A missing host ID and "local" both mean this machine. For a studio without a host ID, a
    // project marked "local" is included; for one on host "h1", only projects with "h1" are. The
    // returned function reads the store on each call, so it sees projects added later, and the
    // store must outlive it.
    const auto local = [](const std::optional<QString>& id) { return !id || *id == QLatin1String("local"); };
    return [&store, hostID, local] {
        QStringList folders;
        for (const Project& project : store.projects())
            if (local(project.hostID) ? local(hostID) : project.hostID == hostID)
                folders << project.path;
        return folders;
    };
}

} // namespace

WorkDesignStudio::WorkDesignStudio(Project project, std::shared_ptr<ProjectHost> host,
                                   WorkDesignStudioController& controller, bool refreshAccounts, ProjectStore& store,
                                   DesignWorkspace& workspace, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_host(std::move(host))
    , m_controller(controller)
    , m_refreshAccounts(refreshAccounts)
    , m_store(store)
    , m_workspace(workspace)
    , m_defaults(defaults)
    , m_stack(new QStackedLayout(this))
    , m_loadingView(new QWidget(this))
    , m_errorView(new QWidget(this))
    , m_errorText(new QLabel(m_errorView))
    , m_retry(new QPushButton(QStringLiteral("Retry"), m_errorView))
{
    setObjectName(QStringLiteral("work-design-studio"));
    auto* loading = new QVBoxLayout(m_loadingView);
    loading->setSpacing(8);
    loading->addStretch();
    loading->addWidget(new Spinner(18, m_loadingView), 0, Qt::AlignHCenter);
    auto* loadingText = new QLabel(QStringLiteral("Loading designs…"), m_loadingView);
    loadingText->setFont(systemFont(12));
    loadingText->setForegroundRole(QPalette::PlaceholderText);
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch();
    m_stack->addWidget(m_loadingView);

    auto* failed = new QVBoxLayout(m_errorView);
    failed->setContentsMargins(16, 16, 16, 16);
    failed->setSpacing(12);
    failed->addStretch();
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(systemFont(13));
    failed->addWidget(m_errorText);
    m_retry->setObjectName(QStringLiteral("work-design-retry"));
    failed->addWidget(m_retry, 0, Qt::AlignHCenter);
    failed->addStretch();
    m_stack->addWidget(m_errorView);
    // A retry runs to its end even if the tab is left meanwhile.
    connect(m_retry, &QAbstractButton::clicked, this, &WorkDesignStudio::prepare);

    // A store change alone is not an opening, so it is saved only if the selection differs from
    // the last one seen.
    connect(&m_workspace.store(), &DesignProjectStore::changed, this, [this] { followSelection(false); });
    connect(&m_controller, &WorkDesignStudioController::changed, this, [this](const QUuid& id) {
        // The controller serves several projects by ID, so changes to others are skipped.
        if (id != m_project.id)
            return;
        for (DesignSectionView* section : {m_section.data(), m_legacySection.data()})
            if (section)
                section->setSectionVisible(isOpen());
    });
    refresh();
}

WorkDesignStudio::~WorkDesignStudio() = default;

bool WorkDesignStudio::isOpen() const { return m_controller.state(m_project.id).isOpen; }

DesignSectionView* WorkDesignStudio::section() const { return m_legacy ? m_legacySection : m_section; }

// Runs on the first show and on each Retry. The reload comes first because the remembered design
// is looked up in the fresh catalog; if it is listed it is selected, otherwise the workspace
// prepares its own presentation. Whichever step fails, finish() gets the message and refresh()
// shows the error page.
void WorkDesignStudio::prepare()
{
    m_loading = true;
    m_error.reset();
    // What the preparation itself selects is no choice of the person's.
    m_seenSelection.reset();
    refresh();
    const auto finish = [this](const std::optional<QString>& failure) {
        m_error = failure;
        m_loading = false;
        // From here on followSelection() has a value to compare with; until now it ignored every
        // change.
        m_seenSelection = m_workspace.store().selectedID();
        refresh();
    };
    const std::optional<QUuid> remembered = m_controller.state(m_project.id).selectedID;
    DesignWorkspace* workspace = &m_workspace;
    // The continuation returns a future itself. Unwrapping makes the two into one, so the loading
    // page stays until the selection has ended too, and a failure in either reaches finish().
    QFuture<void> prepared = m_workspace.store().reload().then(this, [workspace, remembered] {
        const std::vector<DesignProject>& designs = workspace->store().projects();
        const bool listed = remembered && std::any_of(designs.begin(), designs.end(), [&](const DesignProject& design) {
            return design.id == *remembered;
        });
        // A remembered design gone from the catalog stays remembered until the selection changes.
        return listed ? workspace->selectWorkProject(*remembered) : workspace->preparePresentation();
    }).unwrap();
    whenStepEnds(prepared, this, finish);
}

// Loading takes precedence over an error, and an error over the sections. Call it after changing
// any of these states, since nothing else switches the page.
void WorkDesignStudio::refresh()
{
    Diagnostics::note(QStringLiteral("workDesignStudio"), m_loading ? QStringLiteral("loading")
                                                          : m_error                ? QStringLiteral("error")
                                                          : m_legacy               ? QStringLiteral("legacy")
                                                                                   : QStringLiteral("ready"));
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_error) {
        m_errorText->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
        Diagnostics::notePlace(QStringLiteral("place.workDesignRetry"), *m_retry);
        return;
    }
    // Built on the first successful preparation and kept from then on, so a later call only
    // switches pages. Before that, section() returns null.
    if (!m_section) {
        // Made before the section, which receives it as a plain pointer while the studio keeps
        // ownership.
        m_migration = std::make_unique<DesignMigration>(AppPaths::support(QStringLiteral("design"), true), m_store.projects());
        m_section = new DesignSectionView(m_workspace, m_refreshAccounts, isOpen(), m_defaults, m_migration.get(),
                                          [this](const QUuid& id) { openLegacy(id); }, true,
                                          designStudioPanes(m_defaults, projectFolders(m_store, m_project.hostID)), this);
        m_stack->addWidget(m_section);
        // Opening a design from the list selects it, even the one the store already holds.
        DesignProjectNavigation& navigation = m_section->navigation();
        connect(&navigation, &DesignProjectNavigation::changed, this, [this, &navigation] {
            followSelection(navigation.level() == DesignProjectNavigation::Level::project);
        });
    }
    if (!m_legacy) {
        m_stack->setCurrentWidget(m_section);
        return;
    }
    // Built again each time, because backToProjectDesigns() discards the view.
    if (!m_legacyView) {
        m_legacyView = new QWidget(this);
        auto* column = new QVBoxLayout(m_legacyView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_back = new QPushButton(QStringLiteral("Back to project designs"), m_legacyView);
        m_back->setObjectName(QStringLiteral("work-design-back"));
        connect(m_back, &QAbstractButton::clicked, this, &WorkDesignStudio::backToProjectDesigns);
        auto* inset = new QVBoxLayout;
        inset->setContentsMargins(8, 8, 8, 8);
        inset->addWidget(m_back, 0, Qt::AlignHCenter);
        column->addLayout(inset);
        // Works on the shared app-level workspace, with no migration and no callback for opening a
        // legacy design, so it can't lead to a further one. Passing no host ID offers the folders
        // of local projects.
        m_legacySection = new DesignSectionView(DesignWorkspace::shared(), m_refreshAccounts, isOpen(), m_defaults, nullptr,
                                                {}, false, designStudioPanes(m_defaults, projectFolders(m_store, std::nullopt)),
                                                m_legacyView);
        column->addWidget(m_legacySection, 1);
        m_stack->addWidget(m_legacyView);
    }
    m_stack->setCurrentWidget(m_legacyView);
}

void WorkDesignStudio::openLegacy(const QUuid& id)
{
    DesignWorkspace& appLevel = DesignWorkspace::shared();
    // The design is selected and opened in the stored navigation before refresh() creates the
    // section, which reads that state as it comes up.
    appLevel.selectProject(id);
    // The app-level section reads this scope, so it comes up on this design.
    DesignProjectNavigation(appLevel.store().directory(), m_defaults).open(id, QDateTime::currentDateTimeUtc());
    m_legacy = id;
    refresh();
}

void WorkDesignStudio::backToProjectDesigns()
{
    m_legacy.reset();
    // Deletion is deferred because this runs from a click on a button inside that view. The
    // pointers are cleared at once, so the next legacy design gets a new view.
    if (m_legacyView)
        m_legacyView->deleteLater();
    m_legacyView = nullptr;
    m_legacySection = nullptr;
    m_back = nullptr;
    refresh();
}

// Saves the selected design when it has changed or when the person opened it from the list. For
// example, if the store already holds A and the saved choice is B, opening A changes nothing in
// the store, but `opened` lets A be saved.
void WorkDesignStudio::followSelection(bool opened)
{
    // Not while preparing: what the preparation selects is no choice of the person's.
    if (!m_seenSelection)
        return;
    const std::optional<QUuid> selected = m_workspace.store().selectedID();
    const bool changed = *m_seenSelection != selected;
    // Updated before the visibility check, so a change made while the studio is hidden is taken as
    // seen. It is not saved then, and a later unrelated store signal doesn't count it as new.
    m_seenSelection = selected;
    if (!isVisible() || (!changed && !opened))
        return;
    WorkDesignStudioController::Saved saved = m_controller.state(m_project.id);
    // Skips a save that would change nothing, which also spares the controller's listeners a
    // signal.
    if (saved.selectedID == selected)
        return;
    // Only the selection is replaced in the state just read, so the other saved values, such as
    // whether the studio is open, are kept.
    saved.selectedID = selected;
    m_controller.save(saved, m_project.id);
}

void WorkDesignStudio::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the tab returns. Only the first one prepares; after a
    // failure, Retry is the way to run it again.
    if (m_prepared)
        return;
    m_prepared = true;
    prepare();
}

void WorkDesignStudio::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // There may be no sessions for the current selection, so the pointer is checked before they
    // are told they are off screen.
    if (DesignAgentSessions* sessions = m_workspace.selectedSessions())
        sessions->setOnScreen(false);
}

void WorkDesignStudio::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The surface colour is worked out from the palette on each paint, so it follows a change of
    // appearance.
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
