/*
 * Shows a design store's projects as cards and lets older designs be moved into the current Work
 * project. A store change makes refresh() re-read card data and rebuild the grid, and starts a
 * background scan for earlier folders whose result feeds refreshMigration(). The rebuild methods
 * draw purely from member state, so that state has to be set before they are called. migrate() and
 * continueEarlier() share m_migrating, which disables the move buttons while a move runs. Both
 * report failures through m_migrationError, which showError() displays.
 */
#include "app/Views/DesignStudio/DesignProjectsView.h"

#include "app/Design/DesignArtboardList.h"
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignShots.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Models/AppSettings.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/DesignStudio/DesignProjectActions.h"
#include "app/Views/DesignStudio/DesignProjectCard.h"
#include "app/Views/DesignStudio/DesignStepEnd.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Widgets/PaneChip.h"
#include "app/Widgets/PanelDivider.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QFileInfo>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Shared by the legacy menu and the suggestion rows so that both name the same move in the same
// words.
QString moveTitle(const DesignProject& project)
{
    return QStringLiteral("Move “") + project.name + QStringLiteral("” into this project");
}

// The format is set to plain before the text goes in, so a folder name that contains something
// like <b> is shown as typed instead of being read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Empties a layout for a rebuild but leaves the layout itself in place. Taking index 0 each time
// works because the remaining items move down; takeAt returns null once the layout is empty, which
// ends the loop.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget lives on until the event loop deletes it, so it is hidden at once to keep
            // it from being drawn with its replacements. Deletion is deferred because the click
            // that led here may come from a button inside this very widget, as with the dismiss
            // button.
            widget->hide();
            widget->deleteLater();
        }
        // A layout item does not own its widget, so deleting the item now leaves the widget for
        // its deferred deletion.
        delete item;
    }
}

// A plain button holding a pane chip in its shell.
PaneChipButton* chipButton(const QString& symbol, const QString& label, QWidget* parent)
{
    auto* button = new PaneChipButton(symbol, label, systemColor(TintColor::pink, parent->palette()), parent);
    return button;
}

} // namespace

// Builds the fixed frame once. Later updates only replace what is inside m_suggestions, m_grid and
// m_unlinkedRows, plus the whole m_earlierSection. Since inputs is moved into m_inputs, the
// presentation takes protectedFolders from the member, which is declared before m_presentation and
// so is already filled.
DesignProjectsView::DesignProjectsView(DesignWorkspace& workspace, DesignProjectNavigation& navigation, DesignShots& shots,
                                       Defaults& defaults, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_navigation(navigation)
    , m_shots(shots)
    , m_defaults(defaults)
    , m_inputs(std::move(inputs))
    , m_presentation(new DesignProjectActionPresentation(
          workspace, *this,
          [this] {
              // The sessions are looked up when the callback runs, not when the view is built,
              // because the selection can change in between and may be empty.
              if (DesignAgentSessions* sessions = m_workspace.selectedSessions())
                  sessions->setOnScreen(false);
          },
          m_inputs.protectedFolders))
    , m_header(new QWidget(this))
    , m_errorLine(new QLabel(this))
{
    setObjectName(QStringLiteral("design-projects"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(8);
    DesignProjectStore& store = workspace.store();
    // The launcher button appears only for a store without a catalog; open() uses the same test to
    // choose between direct and asynchronous selection.
    if (!store.catalog())
        header->addWidget(new AppLauncherButton(26, AppSettings::shared(), false, m_header));
    m_legacyMenu = new QToolButton(m_header);
    m_legacyMenu->setText(QStringLiteral("Legacy designs"));
    m_legacyMenu->setPopupMode(QToolButton::InstantPopup);
    m_legacyMenu->setMenu(new QMenu(m_legacyMenu));
    // Stays hidden until rebuildSuggestions() has at least one candidate to put in the menu.
    m_legacyMenu->hide();
    header->addWidget(m_legacyMenu);
    auto* title = new QLabel(QStringLiteral("Projects"), m_header);
    title->setFont(systemFont(13, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    header->addSpacing(4);
    auto* newProject = chipButton(QStringLiteral("plus"), QStringLiteral("New Project"), m_header);
    newProject->setObjectName(QStringLiteral("design-new-project"));
    newProject->setAccessibleName(QStringLiteral("New design project"));
    connect(newProject, &QAbstractButton::clicked, this, [this] {
        // The callback is optional, so it is tested at each click; without one the button does
        // nothing.
        if (m_inputs.onNewProject)
            m_inputs.onNewProject();
    });
    m_newProject = newProject;
    header->addWidget(newProject);
    column->addWidget(m_header);
    column->addWidget(new PanelDivider(0.1, this));

    // The text comes from exceptions and service failures, so it is shown literally and wrapped.
    m_errorLine->setTextFormat(Qt::PlainText);
    m_errorLine->setWordWrap(true);
    m_errorLine->setFont(systemFont(11));
    m_errorLine->setContentsMargins(8, 8, 8, 8);
    QPalette red = m_errorLine->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_errorLine->setPalette(red);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's surface shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(0, 0, 0, 12);
    m_content->setSpacing(8);
    m_suggestions = new QWidget(body);
    new QVBoxLayout(m_suggestions);
    m_suggestions->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_suggestions);
    m_empty = new QLabel(QStringLiteral("No designs yet. Create a design for this project."), body);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(12, 12, 12, 12);
    m_empty->setWordWrap(true);
    m_content->addWidget(m_empty);
    m_grid = new QWidget(body);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Equal stretch keeps both columns the same width, matching the two cards per row that
    // rebuildCards() places.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    m_content->addWidget(m_grid);

    m_unlinkedGroup = new QWidget(body);
    auto* group = new QVBoxLayout(m_unlinkedGroup);
    group->setContentsMargins(12, 12, 12, 12);
    group->setSpacing(4);
    m_unlinkedToggle = new QToolButton(m_unlinkedGroup);
    m_unlinkedToggle->setText(QStringLiteral("Unlinked"));
    m_unlinkedToggle->setCheckable(true);
    m_unlinkedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_unlinkedToggle->setArrowType(Qt::RightArrow);
    m_unlinkedToggle->setAutoRaise(true);
    group->addWidget(m_unlinkedToggle);
    m_unlinkedRows = new QWidget(m_unlinkedGroup);
    new QVBoxLayout(m_unlinkedRows);
    m_unlinkedRows->layout()->setContentsMargins(0, 0, 0, 0);
    m_unlinkedRows->hide();
    group->addWidget(m_unlinkedRows);
    // The rows' visibility hangs on the toggle alone. rebuildUnlinked() replaces the rows inside
    // this container, so an opened group stays open across rebuilds.
    connect(m_unlinkedToggle, &QToolButton::toggled, this, [this](bool open) {
        m_unlinkedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_unlinkedRows->setVisible(open);
    });
    m_unlinkedGroup->hide();
    m_content->addWidget(m_unlinkedGroup);
    m_content->addStretch();
    // The scroll area takes ownership of the body, which was created without a parent. Qt needs
    // the body's layout to be in place before this call.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // Migration lists are not refreshed directly here: the scan calls refreshMigration() when it
    // ends, so they are worked out against the new set of earlier folders.
    connect(&store, &DesignProjectStore::changed, this, [this] {
        refresh();
        discoverEarlier();
    });
    // The workspace's service error is one of the texts on the error line, so a workspace change
    // only needs that line redrawn.
    connect(&workspace, &DesignWorkspace::changed, this, &DesignProjectsView::showError);
    connect(&shots, &DesignShots::revisionChanged, this, &DesignProjectsView::refresh);
    // Navigation supplies the order of the cards, so the cached card data is reused and only the
    // grid is rebuilt.
    connect(&navigation, &DesignProjectNavigation::changed, this, &DesignProjectsView::rebuildCards);
    refresh();
    // Fills the candidates and unlinked designs at once. The scan for earlier folders waits for
    // the first show, so nothing is filtered out by a matching folder yet.
    refreshMigration();
}

// Defined here and not in the header because m_missing holds unique_ptrs to DesignArtboardList,
// which the header only declares; destroying them needs the full type.
DesignProjectsView::~DesignProjectsView() = default;

// The Work project's id is part of the key, so a suggestion dismissed in one project can still be
// offered in another.
QString DesignProjectsView::dismissalKey() const
{
    const auto& context = m_workspace.store().workContext();
    return QStringLiteral("workDesignMigrationDismissed.")
        + (context ? uuidText(context->workProjectID) : QStringLiteral("legacy"));
}

void DesignProjectsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Queued so that positions are noted after the show has been handled, not in the middle of it.
    QMetaObject::invokeMethod(this, &DesignProjectsView::notePlaces, Qt::QueuedConnection);
    const auto& context = m_workspace.store().workContext();
    const std::optional<QUuid> project = context ? std::optional(context->workProjectID) : std::nullopt;
    // Showing the view again for the same Work project does not scan again; a store change does,
    // through its own connection. Without a Work context m_scannedFor stays empty and this test
    // never returns early, but discoverEarlier() then returns at once.
    if (m_scannedFor && *m_scannedFor == project)
        return;
    m_scannedFor = project;
    discoverEarlier();
}

// Drops all cached card data and folder watchers and builds them anew from the store, so entries
// of removed projects cannot linger.
void DesignProjectsView::refresh()
{
    m_metadata.clear();
    m_missing.clear();
    DesignProjectStore& store = m_workspace.store();
    for (const DesignProject& project : store.projects()) {
        m_metadata.insert_or_assign(project.id, DesignProjectCardData(project, cardRoot(project.id)));
        // Folders are watched only when the host is this machine, since a remote project's root is
        // not a local path.
        if (!store.host()->isRemote() && store.isMissing(project.id)) {
            auto list = std::make_unique<DesignArtboardList>(store.root(project.id));
            // Later: the refresh replaces the list that tells it.
            connect(list.get(), &DesignArtboardList::changed, this, &DesignProjectsView::refresh, Qt::QueuedConnection);
            m_missing.push_back(std::move(list));
        }
    }
    rebuildCards();
}

QString DesignProjectsView::cardRoot(const QUuid& id) const
{
    const DesignProjectStore& store = m_workspace.store();
    const std::optional<WorkDesignContext>& work = store.workContext();
    // The mirror folder is derived from the Work context, so without one even a remote store falls
    // back to its own root.
    if (!store.host()->isRemote() || !work)
        return store.root(id);
    return RemoteDesignMirror::designFolder(*work, id);
}

// Recreates every card from the navigation's order and the data cached by refresh(). It reads no
// metadata itself, which keeps a mere change of order cheap.
void DesignProjectsView::rebuildCards()
{
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    clear(grid);
    DesignProjectStore& store = m_workspace.store();
    const std::vector<DesignProject> projects = m_navigation.sorted(store.projects());
    int index = 0;
    for (const DesignProject& project : projects) {
        const auto data = m_metadata.find(project.id);
        // A project that refresh() has not cached yet gets a card with no data instead of being
        // skipped. The open callback captures the project by value because the sorted list is
        // local and is gone by the time the card is clicked.
        DesignProjectCard::Inputs inputs {project,
                                          cardRoot(project.id),
                                          data == m_metadata.end() ? std::nullopt : std::optional(data->second),
                                          m_inputs.allowsLegacyDeletion,
                                          [this](const DesignProjectAction& action) { request(action); },
                                          [this, project] { open(project); }};
        auto* card = new DesignProjectCard(std::move(inputs), m_shots, m_workspace, m_grid);
        // Fills two columns row by row: index 0 goes to row 0 column 0, index 1 to row 0 column 1,
        // and index 2 to row 1 column 0.
        grid->addWidget(card, index / 2, index % 2, Qt::AlignTop);
        // A child created under a parent that is already on screen starts hidden, so it has to be
        // shown.
        card->show();
        ++index;
    }
    m_empty->setVisible(projects.empty());
    showError();
    // The new cards have no final geometry until the layout has run, so their places are noted
    // from the event loop.
    QMetaObject::invokeMethod(this, &DesignProjectsView::notePlaces, Qt::QueuedConnection);
}

// Reports where the cards and their action buttons are. It runs queued, so the view may have been
// hidden since the call was posted; in that case it notes nothing.
void DesignProjectsView::notePlaces()
{
    if (!isVisible())
        return;
    QStringList names;
    for (DesignProjectCard* card : cards()) {
        names << card->project().name;
        Diagnostics::notePlace(QStringLiteral("place.designCard.") + card->project().name, *card);
        Diagnostics::notePlace(QStringLiteral("place.designCardActions.") + card->project().name, *card->actionsButton());
    }
    Diagnostics::note(QStringLiteral("designProjects"), names.join(QStringLiteral(", ")));
    if (m_newProject->isVisible())
        Diagnostics::notePlace(QStringLiteral("place.designNewProject"), *m_newProject);
}

// Walks the grid layout instead of the child widgets: cards removed by clear() remain children
// until they are deleted, but they are no longer in the layout.
std::vector<DesignProjectCard*> DesignProjectsView::cards() const
{
    std::vector<DesignProjectCard*> out;
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    for (int index = 0; index < grid->count(); ++index)
        if (auto* card = qobject_cast<DesignProjectCard*>(grid->itemAt(index)->widget()))
            out.push_back(card);
    return out;
}

void DesignProjectsView::showError()
{
    // A failure is said above what the list says of itself, never in its place.
    QStringList lines;
    // Only one failure is shown, and a migration error wins over a service error. With migration
    // error A, service error B and notice C, the line reads A, then C below it.
    if (const std::optional<QString> failure = m_migrationError ? m_migrationError : m_workspace.serviceError())
        lines << *failure;
    if (const std::optional<QString>& notice = m_workspace.store().unreadableNotice())
        lines << *notice;
    m_errorLine->setText(lines.join(QLatin1Char('\n')));
    m_errorLine->setVisible(!lines.isEmpty());
}

void DesignProjectsView::request(const DesignProjectAction& action) { m_presentation->present(action); }

// Opens a project in one of two ways. Without a catalog it selects and navigates at once; with
// one, selection is asynchronous and navigation follows only if it succeeds. A project whose
// folder is missing is not opened.
void DesignProjectsView::open(const DesignProject& project)
{
    DesignProjectStore& store = m_workspace.store();
    if (store.isMissing(project.id))
        return;
    if (!store.catalog()) {
        m_workspace.selectProject(project.id);
        m_navigation.open(project.id, QDateTime::currentDateTimeUtc());
        return;
    }
    // One selection at a time: a second click is ignored until the running one ends, so two
    // results cannot race to navigate.
    if (m_selecting)
        return;
    m_selecting = true;
    // Copied because the project reference may be gone by the time the selection ends.
    const QUuid id = project.id;
    // A failure shows as the workspace's service error.
    whenStepEnds(m_workspace.selectWorkProject(id), this, [this, id](const std::optional<QString>& failure) {
        if (!failure)
            m_navigation.open(id, QDateTime::currentDateTimeUtc());
        // Cleared on success and failure alike; otherwise no further project could be opened.
        m_selecting = false;
    });
}

// ---- Older designs ---------------------------------------------------------------------------

void DesignProjectsView::refreshMigration()
{
    DesignMigration* migration = m_inputs.migration;
    const auto& context = m_workspace.store().workContext();
    if (!migration || !context)
        return;
    try {
        // Collected in a local list so that an exception partway through the loop leaves the
        // previous candidates untouched.
        std::vector<DesignProject> candidates;
        for (const DesignProject& project : migration->legacyProjects()) {
            if (project.migratedTo)
                continue;
            const std::vector<DesignMigration::Work> owners = migration->candidates(project);
            if (std::any_of(owners.begin(), owners.end(),
                            [&](const DesignMigration::Work& work) { return work.id == context->workProjectID; }))
                candidates.push_back(project);
        }
        m_candidates = candidates;
        m_unlinked = migration->unlinked();
    } catch (const std::exception& error) {
        // The widgets are still rebuilt on failure, so their enabled state follows m_migrating
        // even though the lists could not be renewed.
        m_migrationError = QString::fromUtf8(error.what());
        rebuildSuggestions();
        rebuildUnlinked();
        showError();
        return;
    }
    // A legacy design that matches an earlier folder is already offered by that folder's Continue
    // row, so its id is collected here and removed from both lists to avoid offering it twice.
    QSet<QUuid> matched;
    for (const DesignMigration::Earlier& earlier : m_earlier) {
        try {
            if (const auto legacy = migration->matchingLegacy(earlier, *context))
                matched.insert(legacy->id);
        } catch (const std::exception&) {
            // One folder's failed match hides nothing.
        }
    }
    const auto unmatched = [&matched](std::vector<DesignProject>& list) {
        std::erase_if(list, [&matched](const DesignProject& project) { return matched.contains(project.id); });
    };
    unmatched(m_candidates);
    unmatched(m_unlinked);
    // Read again from the defaults each time, since the key depends on the current Work project.
    // Entries that do not parse as ids are skipped.
    m_dismissed.clear();
    for (const QString& text : m_defaults.value(dismissalKey()).toStringList())
        if (const auto id = parseUuid(text))
            m_dismissed.insert(*id);
    rebuildSuggestions();
    rebuildUnlinked();
    showError();
}

// Looks for earlier design folders in the background, then redraws their section and refreshes the
// migration lists, which depend on the result.
void DesignProjectsView::discoverEarlier()
{
    const auto context = m_workspace.store().workContext();
    if (!context)
        return;
    // Each scan takes the next number. If scan 1 ends after scan 2 has started, 1 no longer equals
    // m_scan and its result is dropped, so an old answer cannot overwrite a newer one.
    const int scan = ++m_scan;
    QFuture<std::vector<DesignMigration::Earlier>> found = DesignMigration::earlier(*context, m_workspace.store().host());
    // Taking the future itself instead of its value makes this continuation run after a failure
    // too, where the exception can be caught.
    receivedBy(this, found).then(this, [this, scan](QFuture<std::vector<DesignMigration::Earlier>> ended) {
        if (scan != m_scan)
            return;
        try {
            m_earlier = awaitHostResult(ended);
        } catch (const std::exception&) {
            // A failed scan lists nothing and says nothing.
            m_earlier.clear();
        }
        rebuildEarlier();
        refreshMigration();
    });
}

// Moves one legacy design into the current Work project and reloads the store. The flag is set and
// all three sections are rebuilt before the work starts, which disables their buttons for its
// duration.
void DesignProjectsView::migrate(const DesignProject& project)
{
    DesignMigration* migration = m_inputs.migration;
    const auto context = m_workspace.store().workContext();
    if (!migration || !context)
        return;
    m_migrating = true;
    rebuildSuggestions();
    rebuildUnlinked();
    rebuildEarlier();
    DesignProjectStore* store = &m_workspace.store();
    // The reload runs only if the migration succeeded. An exception from either step passes down
    // the chain and arrives below as the failure.
    QFuture<void> moved = receivedBy(this, migration->migrate(project, *context, store->host()))
                              .then(this, [store](const DesignMetadata&) { return store->reload(); })
                              .unwrap();
    whenStepEnds(moved, this, [this](const std::optional<QString>& failure) {
        m_migrating = false;
        if (failure) {
            // The lists stay as they were, so rebuilding with the flag cleared gives the user
            // working buttons to try again.
            m_migrationError = failure;
            rebuildSuggestions();
            rebuildUnlinked();
            rebuildEarlier();
            showError();
            return;
        }
        // The old error is cleared first because refreshMigration() can set a new one, which must
        // not be wiped.
        m_migrationError.reset();
        refreshMigration();
        // refreshMigration() redraws only the suggestions and the unlinked rows, so the Continue
        // buttons need this call to be enabled again.
        rebuildEarlier();
    });
}

// Turns an earlier folder into a project of the current Work project and opens it. It does nothing
// while another move runs here, or when the host reports that this folder is already being
// continued.
void DesignProjectsView::continueEarlier(const DesignMigration::Earlier& earlier)
{
    DesignMigration* migration = m_inputs.migration;
    const auto context = m_workspace.store().workContext();
    const std::shared_ptr<ProjectHost> host = m_workspace.store().host();
    if (m_migrating || !migration || !context || !host || DesignMigration::isContinuing(earlier, *host))
        return;
    m_migrating = true;
    // The path tells rebuildEarlier() which row shows the spinner, so it is set before the
    // sections are redrawn.
    m_continuingPath = earlier.path;
    m_migrationError.reset();
    showError();
    rebuildSuggestions();
    rebuildUnlinked();
    rebuildEarlier();
    // The new design's id is known only after the first step, yet the selection and the final
    // handler both need it, so they share this holder.
    auto design = std::make_shared<QUuid>();
    DesignWorkspace* workspace = &m_workspace;
    // The order matters: the design is made, the store reloads so that it can know the design, and
    // only then is it selected. A failure at any step skips the rest.
    QFuture<void> continued = receivedBy(this, migration->continueEarlier(earlier, *context, host))
                                  .then(this, [workspace, design](const DesignMetadata& made) {
                                      *design = made.id;
                                      return workspace->store().reload();
                                  })
                                  .unwrap()
                                  .then(this, [workspace, design] { return workspace->selectWorkProject(*design); })
                                  .unwrap();
    whenStepEnds(continued, this, [this, design](const std::optional<QString>& failure) {
        if (failure) {
            m_migrationError = failure;
        } else {
            m_navigation.open(*design, QDateTime::currentDateTimeUtc());
            m_migrationError.reset();
        }
        // Both fields are reset before the rebuilds, since the rows read them to choose between
        // spinner and button and to enable themselves.
        m_migrating = false;
        m_continuingPath.reset();
        // Scans again whether or not the move worked, as the folders may have changed. The result
        // arrives later, so the rebuilds below draw the list known now.
        discoverEarlier();
        rebuildSuggestions();
        rebuildUnlinked();
        rebuildEarlier();
        showError();
    });
}

// Hides a suggestion row for good by saving the whole set of dismissed ids under this Work
// project's key. The design itself is untouched and can still be moved from the legacy menu.
void DesignProjectsView::dismiss(const DesignProject& project)
{
    m_dismissed.insert(project.id);
    QStringList ids;
    for (const QUuid& id : m_dismissed)
        ids << uuidText(id);
    m_defaults.setValue(dismissalKey(), ids);
    rebuildSuggestions();
}

// Draws the candidates twice: all of them in the header menu, and those not dismissed as rows.
// With three candidates and one dismissed, the menu has three entries and the content two rows.
void DesignProjectsView::rebuildSuggestions()
{
    QMenu* menu = m_legacyMenu->menu();
    menu->clear();
    for (const DesignProject& project : m_candidates)
        menu->addAction(moveTitle(project), this, [this, project] { migrate(project); });
    m_legacyMenu->setVisible(!m_candidates.empty());
    m_legacyMenu->setEnabled(!m_migrating);

    clear(m_suggestions->layout());
    for (const DesignProject& project : m_candidates) {
        if (m_dismissed.contains(project.id))
            continue;
        auto* row = new QWidget(m_suggestions);
        row->setObjectName(QStringLiteral("design-migration-suggestion"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* move = new QPushButton(moveTitle(project), row);
        move->setEnabled(!m_migrating);
        connect(move, &QAbstractButton::clicked, this, [this, project] { migrate(project); });
        line->addWidget(move);
        line->addStretch();
        auto* dismissButton = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss migration suggestion"), 20, 10,
                                               row);
        connect(dismissButton, &QAbstractButton::clicked, this, [this, project] { dismiss(project); });
        line->addWidget(dismissButton);
        m_suggestions->layout()->addWidget(row);
    }
}

void DesignProjectsView::rebuildUnlinked()
{
    clear(m_unlinkedRows->layout());
    for (const DesignProject& project : m_unlinked) {
        auto* row = new QWidget(m_unlinkedRows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* name = new QPushButton(row);
        name->setFlat(true);
        name->setText(project.name); // a button's text is never markup
        // Only the id is captured, by value, because m_unlinked may be replaced while the row
        // still exists.
        connect(name, &QAbstractButton::clicked, this, [this, id = project.id] {
            if (m_inputs.onOpenLegacy)
                m_inputs.onOpenLegacy(id);
        });
        line->addWidget(name);
        line->addStretch();
        auto* more = new QToolButton(row);
        more->setIcon(symbolIcon(QStringLiteral("ellipsis")));
        more->setAccessibleName(QStringLiteral("Actions for ") + project.name);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setAutoRaise(true);
        auto* menu = new QMenu(more);
        menu->addAction(QStringLiteral("Move into this project…"), this, [this, project] { migrate(project); });
        more->setMenu(menu);
        more->setEnabled(!m_migrating);
        line->addWidget(more);
        m_unlinkedRows->layout()->addWidget(row);
    }
    // With no unlinked designs the whole group disappears, its toggle included.
    m_unlinkedGroup->setVisible(!m_unlinked.empty());
}

void DesignProjectsView::rebuildEarlier()
{
    // Hidden at once but deleted later, because the click on Continue that leads here comes from a
    // button inside this section.
    if (m_earlierSection) {
        m_earlierSection->hide();
        m_earlierSection->deleteLater();
    }
    m_earlierSection = nullptr;
    if (m_earlier.empty())
        return;
    // The section gets the scrolled body as its parent, reached through m_suggestions, and copies
    // what its buttons need, so m_earlier can be replaced while it is still on screen.
    m_earlierSection = new EarlierDesignsSection(m_earlier, m_migrating, m_continuingPath,
                                                 [this](const DesignMigration::Earlier& earlier) { continueEarlier(earlier); },
                                                 m_suggestions->parentWidget());
    // Position 0 keeps the section above the suggestions and the grid, however often it is
    // recreated.
    m_content->insertWidget(0, m_earlierSection);
}

void DesignProjectsView::paintEvent(QPaintEvent*)
{
    // The surface colour is worked out from the current palette at each paint, so a change between
    // light and dark needs no stored colour to be updated.
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// ---- Earlier designs -------------------------------------------------------------------------

EarlierDesignsSection::EarlierDesignsSection(const std::vector<DesignMigration::Earlier>& designs, bool migrating,
                                             const std::optional<QString>& continuingPath,
                                             std::function<void(const DesignMigration::Earlier&)> onContinue,
                                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("design-earlier"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Earlier designs"), this);
    title->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(title);
    for (const DesignMigration::Earlier& design : designs) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        // The last part of the path serves as the title: a folder at /work/designs/Poster is
        // listed as Poster.
        const QString name = QFileInfo(design.path).fileName();
        QLabel* nameLabel = plainLabel(name, row);
        nameLabel->setFont(systemFont(12, QFont::Medium));
        texts->addWidget(nameLabel);
        QLabel* path = plainLabel(QString(), row);
        path->setFont(systemFont(10));
        path->setForegroundRole(QPalette::PlaceholderText);
        // The font is set beforehand because the elision measures with it. Cutting in the middle
        // at 320 pixels keeps both the start of the path and the folder name readable; the tooltip
        // holds the full path.
        path->setText(path->fontMetrics().elidedText(design.path, Qt::ElideMiddle, 320));
        path->setToolTip(design.path);
        texts->addWidget(path);
        line->addLayout(texts);
        line->addStretch();
        // Rows are told apart by path, so only the folder being continued shows the spinner; the
        // others keep their button, disabled while migrating is set.
        if (continuingPath && *continuingPath == design.path) {
            auto* moving = new QWidget(row);
            auto* movingRow = new QHBoxLayout(moving);
            movingRow->setContentsMargins(0, 0, 0, 0);
            movingRow->setSpacing(6);
            movingRow->addWidget(new Spinner(12, moving));
            QLabel* text = plainLabel(QStringLiteral("Moving…"), moving);
            text->setFont(systemFont(11));
            text->setForegroundRole(QPalette::PlaceholderText);
            movingRow->addWidget(text);
            moving->setAccessibleName(QStringLiteral("Moving ") + name);
            moving->setObjectName(QStringLiteral("design-earlier-moving"));
            line->addWidget(moving);
        } else {
            auto* button = chipButton(QStringLiteral("arrow.right"), QStringLiteral("Continue"), row);
            // continueButtons() finds the buttons by this object name, so the two strings must
            // stay the same.
            button->setObjectName(QStringLiteral("continue-earlier-design"));
            button->setAccessibleName(QStringLiteral("Continue"));
            button->setEnabled(!migrating);
            // Callback and design are captured by value, since the constructor's references need
            // not outlive the call.
            connect(button, &QAbstractButton::clicked, this, [onContinue, design] { onContinue(design); });
            line->addWidget(button);
        }
        column->addWidget(row);
    }
}

std::vector<QAbstractButton*> EarlierDesignsSection::continueButtons() const
{
    // The search goes through all descendants, as each button sits inside a row widget and is not
    // a direct child of the section.
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>(QStringLiteral("continue-earlier-design"));
    return {buttons.begin(), buttons.end()};
}

} // namespace mirovanti
