/*
 * Builds one project's code editor as a row of file tree, editor column and agent chat, and keeps
 * it in step with the project. Actions go to the store, the registry, the settings or the tree
 * model, and the change signals lead back to refresh(), which reads the state anew and hands it to
 * the widgets. The project is held as a copy that projectChanged() alone replaces, so what the
 * pane shows is as fresh as the last signal. Sheets and host operations finish later, and their
 * callbacks are tied to the pane's lifetime.
 */
#include "app/Views/EditorPane/EditorPaneView.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Team/TeamPresence.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Editor/FileIndex.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "app/Views/EditorPane/EditorAreaFrame.h"
#include "app/Views/EditorPane/EditorPlaceholders.h"
#include "app/Views/EditorPane/EditorStatusBar.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Host/ProjectHost.h"
#include "app/Widgets/Alerts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

QString paneLastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The entry itself, or an entry inside it.
bool paneIsWithin(const QString& path, const QString& entry)
{
    // The added slash keeps siblings out: "/p/src" holds "/p/src/a.cpp" but not "/p/srcs/a.cpp".
    return path == entry || path.startsWith(entry + QLatin1Char('/'));
}

} // namespace

EditorPaneView::EditorPaneView(ProjectStore& store, const Project& project, const QString& appearanceToken,
                               QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_appearanceToken(appearanceToken)
    , m_tree(new FileTreeModel(project, this))
    , m_index(new FileIndex(this))
    , m_agent(AgentChat::chat(AgentChat::Context::editor(project.id)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_fileTree = new FileTreeView(*m_tree, !project.isRemote(), this);
    m_fileTree->onOpen = [this](const QString& path) { openFile(path); };
    m_fileTree->onPrompt = [this](const FileTreePrompt& prompt) { presentPrompt(prompt); };
    m_fileTree->onDelete = [this](const FileNode& node) { presentTrash(node); };
    EditorPaneSettings& settings = EditorPaneSettings::shared();
    // The handles only report the drag to the shared settings; the new width comes back through
    // their changed signal and refreshColumns().
    m_sidebarHandle = new ResizeHandle([&settings](double dx) { settings.dragSidebar(dx); }, true, this);
    row->addWidget(m_fileTree);
    row->addWidget(m_sidebarHandle);

    m_editorColumn = new QWidget(this);
    m_editorColumn->setMinimumWidth(260);
    auto* column = new QVBoxLayout(m_editorColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabBar = new EditorTabBar(m_editorColumn);
    m_tabBar->onSelect = [this](const QString& path) { m_store.selectEditorFile(path, m_project.id); };
    m_tabBar->onClose = [this](const QString& path) { closeTab(path); };
    m_tabBar->onQuickOpen = [this] { m_store.setPresentingQuickOpen(true); };
    m_tabBar->onToggleSidebar = [&settings] { settings.setShowsSidebar(!settings.showsSidebar()); };
    m_tabBar->onToggleAgent = [&settings] { settings.setShowsAgent(!settings.showsAgent()); };
    column->addWidget(m_tabBar);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(10, 4, 10, 6);
    m_area = new EditorAreaFrame(m_editorColumn);
    inset->addWidget(m_area);
    column->addLayout(inset, 1);
    m_statusBar = new EditorStatusBar(m_editorColumn);
    column->addWidget(m_statusBar);
    row->addWidget(m_editorColumn, 1);

    m_agentHandle = new ResizeHandle([&settings](double dx) { settings.dragAgent(dx); }, true, this);
    m_agentColumn = new QWidget(this);
    m_agentColumn->setAutoFillBackground(false);
    auto* agentInset = new QVBoxLayout(m_agentColumn);
    agentInset->setContentsMargins(0, 0, 0, 0);
    m_agentView = new AgentChatView(m_agent, project.tint, m_agentColumn);
    agentInset->addWidget(m_agentView);
    row->addWidget(m_agentHandle);
    row->addWidget(m_agentColumn);

    connect(&store, &ProjectStore::projectsChanged, this, &EditorPaneView::projectChanged);
    connect(&store, &ProjectStore::generalChanged, this, &EditorPaneView::projectChanged);
    connect(&store, &ProjectStore::presentationChanged, this, &EditorPaneView::refreshQuickOpen);
    connect(&EditorRegistry::shared(), &EditorRegistry::changed, this, &EditorPaneView::refresh);
    connect(&settings, &EditorPaneSettings::changed, this, [this] { refreshColumns(true); });
    connect(&m_agent, &AgentChat::changed, this, &EditorPaneView::refresh);
    // Set before the first refreshColumns(), so that the agent column counts as unchanged and
    // takes its width and visibility at once instead of through the sliding branch.
    m_agentShown = settings.showsAgent();
    refreshColumns(false);
    refresh();
}

EditorPaneView::~EditorPaneView()
{
    // The shown document's surface goes back to its document.
    m_area->host()->embed(nullptr);
    // The quick-open surface is a child of the window's content, not of this pane, so it would
    // stay on screen if it were not removed here.
    if (m_quickOpen)
        m_quickOpen->deleteLater();
}

std::shared_ptr<ProjectHost> EditorPaneView::host() const
{
    return ProjectStore::host(m_project);
}

std::optional<QString> EditorPaneView::selectedPath() const
{
    return editorSelectedPath(m_project);
}

EditorDocument* EditorPaneView::selectedDocument() const
{
    const auto path = selectedPath();
    // The lookup by project returns null for a path without a document, and callers have to allow
    // for that as well as for no selection.
    return path ? EditorRegistry::shared().document(m_project, *path) : nullptr;
}

SettingsModalSurface* EditorPaneView::quickOpen() const
{
    return m_quickOpen;
}

RenameSheet* EditorPaneView::nameSheet() const
{
    return m_nameSheet;
}

QMessageBox* EditorPaneView::trashQuestion() const
{
    return m_trashQuestion;
}

QWidget* EditorPaneView::shownEditorView() const
{
    return m_area->shown();
}

ConflictBanner* EditorPaneView::conflictBanner() const
{
    return m_area->banner();
}

void EditorPaneView::setAppearanceToken(const QString& token)
{
    if (token == m_appearanceToken)
        return;
    m_appearanceToken = token;
    // The open documents are restyled before refresh() passes the new token on to the editor area.
    EditorRegistry::shared().applyAppearanceToAll();
    refresh();
}

// ---- Coming on screen and following the project ------------------------------------------------

void EditorPaneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A copy: opening a document may bring the project anew.
    EditorRegistry::shared().openMissingDocuments(Project(m_project));
    // Only a host of the blocking kind has its files indexed as soon as the pane shows; for others
    // the scan waits until quick open asks for it.
    if (dynamic_cast<BlockingProjectHost*>(m_tree->host().get()))
        m_index->scanIfNeeded(m_project.path, m_tree->rules(), m_tree->host());
    bindAgentContext();
    refresh();
    refreshQuickOpen();
}

void EditorPaneView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clearing the store's flag lets refreshQuickOpen() take the sheet down by its usual path. A
    // pane without a sheet leaves the flag alone, since the store's request may be for another
    // pane.
    if (m_quickOpen)
        m_store.setPresentingQuickOpen(false);
}

void EditorPaneView::bindAgentContext()
{
    // The chat is held by reference and is not the pane's own, so its situation is set again each
    // time the pane comes on screen.
    m_agent.situation = EditorAgentContext(m_project.id, m_project.path).provider();
}

void EditorPaneView::projectChanged()
{
    const std::optional<Project> current = m_store.project(m_project.id);
    // A project that has left the store keeps its last copy here, so the widgets still have
    // something consistent to show.
    if (!current)
        return;
    // The old files and selection are read before the copy is replaced, since selectedPath() works
    // from m_project and would otherwise give the new one twice.
    const QStringList oldFiles = m_project.editorFiles;
    const std::optional<QString> oldSelection = selectedPath();
    m_project = *current;
    if (m_project.editorFiles != oldFiles)
        EditorRegistry::shared().openMissingDocuments(Project(m_project));
    const std::optional<QString> selection = selectedPath();
    // The disk check and the reveal happen only when the selection moves to another file, so
    // unrelated store changes, which also arrive here, do not shift the tree under the user.
    if (selection && selection != oldSelection) {
        if (EditorDocument* document = selectedDocument())
            document->checkForExternalChange();
        m_tree->reveal(*selection);
    }
    refresh();
}

void EditorPaneView::refresh()
{
    const std::optional<QString> path = selectedPath();
    EditorDocument* document = selectedDocument();
    const EditorRegistry& registry = EditorRegistry::shared();
    const EditorPaneSettings& settings = EditorPaneSettings::shared();

    EditorTabBar::State tabs;
    tabs.paths = m_project.editorFiles;
    tabs.selectedPath = path;
    tabs.tint = m_project.tint;
    tabs.projectRoot = m_project.path;
    // A listed file whose document is not in the registry still gets its tab, only without a dirty
    // or conflict mark.
    for (const QString& file : m_project.editorFiles)
        if (const EditorDocument* open = registry.document(m_project, file)) {
            if (open->isDirty())
                tabs.dirty.insert(file);
            if (open->conflictsWithDisk())
                tabs.conflicted.insert(file);
        }
    tabs.revealable = !m_project.isRemote();
    tabs.agentIsOpen = settings.showsAgent();
    tabs.agentIsRunning = m_agent.isRunning();
    tabs.presence = TeamPresence::existing(m_project.id);
    m_tabBar->setState(std::move(tabs));
    m_fileTree->setMarks(m_project.tint, path,
                         QSet<QString>(m_project.editorFiles.begin(), m_project.editorFiles.end()));
    m_statusBar->setDocument(document, m_project.path, m_project.tint);
    // refresh() runs on many signals, so the caret connection is replaced only when the document
    // differs; otherwise each run would add another one. If the watched document is destroyed,
    // m_watched turns null and its connection goes with it.
    if (document != m_watched) {
        disconnect(m_caretWatch);
        m_watched = document;
        if (document)
            m_caretWatch = connect(document, &EditorDocument::caretChanged, this, [this] {
                // Asks for the selected document again rather than capturing the pointer, so the
                // status bar gets whatever is selected when the caret moves.
                m_statusBar->setDocument(selectedDocument(), m_project.path, m_project.tint);
            });
    }

    // The view's maker captures the store's address and a copy of the tint, because its button is
    // pressed long after this call's locals are gone.
    ProjectStore* store = &m_store;
    const TintColor tint = m_project.tint;
    m_area->showDocument(document, m_appearanceToken, !m_project.isRemote(), [store, tint] {
        return new NoFileOpenView(tint, [store] { store->setPresentingQuickOpen(true); });
    });
    noteShown(document);
}

void EditorPaneView::noteShown(const EditorDocument* document)
{
    // A hidden pane still refreshes on signals, but must not overwrite the note about the editor
    // that is on screen.
    if (isVisible())
        m_area->noteShown(QStringLiteral("editor"), document, m_project.path);
}

void EditorPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// ---- Columns ------------------------------------------------------------------------------------

void EditorPaneView::refreshColumns(bool animate)
{
    const EditorPaneSettings& settings = EditorPaneSettings::shared();
    const bool sidebar = settings.showsSidebar();
    m_fileTree->setVisible(sidebar);
    m_sidebarHandle->setVisible(sidebar);
    // Settings keep widths as fractions while widgets take whole pixels, so 239.6 becomes 240.
    m_fileTree->setFixedWidth(int(std::round(settings.sidebarWidth())));

    const bool agent = settings.showsAgent();
    const int agentWidth = int(std::round(settings.agentWidth()));
    // There are three cases. With the agent setting unchanged and no slide running, the width
    // applies directly, as during a drag. A changed setting starts a slide or jumps. An unchanged
    // setting during a slide matches neither branch, so that, say, toggling the sidebar does not
    // snap the moving column to its end.
    if (agent == m_agentShown && !(m_agentSlide && m_agentSlide->state() == QAbstractAnimation::Running)) {
        m_agentHandle->setVisible(agent);
        m_agentColumn->setVisible(agent);
        m_agentColumn->setFixedWidth(agentWidth);
    } else if (agent != m_agentShown) {
        m_agentShown = agent;
        // Deleting a slide that is still running also drops its finished handler, which would
        // otherwise apply the earlier target's visibility over the new one.
        delete m_agentSlide;
        m_agentSlide = nullptr;
        m_agentHandle->setVisible(agent);
        // Without animation, or off screen where nobody would see it, the column takes its final
        // state in one step.
        if (!animate || !isVisible()) {
            m_agentColumn->setVisible(agent);
            m_agentColumn->setFixedWidth(agentWidth);
        } else {
            // The column slides in from the trailing edge and out to it.
            m_agentColumn->setVisible(true);
            m_agentSlide = new QVariantAnimation(this);
            m_agentSlide->setDuration(180);
            m_agentSlide->setEasingCurve(QEasingCurve::OutCubic);
            // Closing starts from the width the column has now, so one caught halfway through
            // opening at 150 runs from 150 to 0 rather than jumping to full width first.
            m_agentSlide->setStartValue(agent ? 0 : m_agentColumn->width());
            m_agentSlide->setEndValue(agent ? agentWidth : 0);
            connect(m_agentSlide, &QVariantAnimation::valueChanged, m_agentColumn,
                    [this](const QVariant& width) { m_agentColumn->setFixedWidth(width.toInt()); });
            // Only now is a closing column hidden, since it has to stay visible while it shrinks.
            // The width is read from the settings again because it may have changed during the
            // slide, and a hidden column gets its full width back as well.
            connect(m_agentSlide, &QVariantAnimation::finished, this, [this, agent] {
                m_agentColumn->setVisible(agent);
                m_agentColumn->setFixedWidth(int(std::round(EditorPaneSettings::shared().agentWidth())));
            });
            m_agentSlide->start();
        }
    }
    // The tab bar shows whether the agent is open, so it has to hear of column changes too.
    refresh();
}

// ---- Quick open ---------------------------------------------------------------------------------

void EditorPaneView::refreshQuickOpen()
{
    // The store's flag decides whether the sheet is up, and only a visible pane answers it.
    // Everything that closes the sheet clears the flag and ends here.
    if (!m_store.isPresentingQuickOpen() || !isVisible()) {
        if (m_quickOpen) {
            // Hidden first, because deleteLater() leaves the widget alive until control returns to
            // the event loop.
            m_quickOpen->hide();
            m_quickOpen->deleteLater();
        }
        // Cleared at once, so a new request can build a fresh sheet while the old one still waits
        // to be deleted.
        m_quickOpen = nullptr;
        return;
    }
    // Presentation signals may repeat while the sheet is up; the existing one stays, with what has
    // been typed in it.
    if (m_quickOpen)
        return;
    m_index->scanIfNeeded(m_project.path, m_tree->rules(), m_tree->host());
    ProjectStore* store = &m_store;
    // The sheet belongs to the window and may outlast the pane, so its callback checks this
    // guarded pointer before using it.
    QPointer<EditorPaneView> pane(this);
    auto* sheet = new QuickOpenSheet(
        *m_index, systemColor(m_project.tint, palette()),
        [pane](const QString& path) {
            if (!pane)
                return;
            pane->openFile(path);
            pane->m_tree->reveal(path);
        },
        [store] { store->setPresentingQuickOpen(false); });
    // Over the window's content, as the other sheets of the window are.
    QWidget* over = window();
    if (auto* main = qobject_cast<QMainWindow*>(over); main && main->centralWidget())
        over = main->centralWidget();
    SettingsModalSurface::Panel panel;
    panel.size = [](QSize) { return QuickOpenSheet::sheetSize; };
    m_quickOpen = new SettingsModalSurface(sheet, [store] { store->setPresentingQuickOpen(false); }, over, panel);
    m_quickOpen->show();
    m_quickOpen->raise();
    // The field takes the keyboard after the surface is shown and raised, so typing can begin
    // right away.
    sheet->field()->setFocus();
    Diagnostics::note(QStringLiteral("quickOpen"), QStringLiteral("shown"));
    // Connected without a context object, so the note is reset even when the sheet is destroyed
    // after the pane.
    connect(m_quickOpen.data(), &QObject::destroyed, [] { Diagnostics::note(QStringLiteral("quickOpen"), QStringLiteral("none")); });
}

// ---- The tree's and the tabs' actions ----------------------------------------------------------

void EditorPaneView::openFile(const QString& path)
{
    // The document enters the registry before the store lists the file, so the refresh that
    // follows the store's change finds it and can show its text.
    EditorRegistry::shared().document(path, host());
    m_store.openEditorFile(path, m_project.id);
    // After the quick-open sheet that asked has gone and the text is in place.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_area->focusText(selectedDocument());
    });
}

void EditorPaneView::closeTab(const QString& path)
{
    AppActions::closeEditorTab(m_store, m_project.id, path);
}

// Each change shows once the host has made it, and not at all in a pane that has gone meanwhile.
void EditorPaneView::apply(const FileTreePrompt& prompt, const QString& name)
{
    switch (prompt.kind) {
    case FileTreePrompt::Kind::newFile:
        // An empty result means that no file was made, and then neither the index nor the open
        // files change. The same holds for folders and renames below.
        m_tree->createFile(name, prompt.path).then(this, [this](const std::optional<QString>& created) {
            if (!created)
                return;
            m_index->markStale();
            EditorRegistry::shared().document(*created, host());
            m_store.openEditorFile(*created, m_project.id);
            m_tree->reveal(*created);
        });
        return;
    case FileTreePrompt::Kind::newFolder:
        m_tree->createFolder(name, prompt.path).then(this, [this](const std::optional<QString>& created) {
            if (created)
                m_index->markStale();
        });
        return;
    case FileTreePrompt::Kind::rename:
        // The old path is copied into the callback because the prompt is only a reference and may
        // be gone by the time the host answers.
        m_tree->rename(prompt.path, name).then(this, [this, from = prompt.path](const std::optional<QString>& renamed) {
            if (renamed)
                followRename(from, *renamed);
        });
        return;
    }
}

void EditorPaneView::followRename(const QString& from, const QString& to)
{
    m_index->markStale();
    // The affected files are gathered first, since closing and opening through the store can
    // replace m_project's list in the middle of a loop over it.
    QStringList affected;
    for (const QString& file : m_project.editorFiles)
        if (paneIsWithin(file, from))
            affected << file;
    if (affected.isEmpty())
        return;
    // Taken before the loop, because each close and open below may move the selection; it is put
    // back once at the end.
    std::optional<QString> remembered = selectedPath();
    EditorRegistry& registry = EditorRegistry::shared();
    for (const QString& file : affected) {
        // Swaps the renamed prefix. With "/p/src" renamed to "/p/lib", "/p/src/a.cpp" loses its
        // first 6 characters and becomes "/p/lib/a.cpp"; for the renamed file itself nothing is
        // left over and the result is the new path.
        const QString moved = to + file.mid(from.size());
        if (remembered == file)
            remembered = moved;
        // The unsaved edits move to the new path before the old document closes.
        EditorDocument& fresh = registry.document(moved, host());
        if (const EditorDocument* old = registry.document(m_project, file))
            fresh.carryEdits(*old);
        m_store.closeEditorFile(file, m_project.id);
        m_store.openEditorFile(moved, m_project.id);
    }
    if (remembered)
        m_store.selectEditorFile(*remembered, m_project.id);
}

void EditorPaneView::trash(const FileNode& node)
{
    m_tree->moveToTrash(node.path).then(this, [this, path = node.path](bool trashed) {
        if (!trashed)
            return;
        m_index->markStale();
        // Iterates over a copy, as closing a file can replace m_project and its list during the
        // loop. Trashing a folder closes the open files below it too.
        const QStringList files = m_project.editorFiles;
        for (const QString& file : files)
            if (paneIsWithin(file, path))
                m_store.closeEditorFile(file, m_project.id);
    });
}

// ---- Name prompt and trash question ------------------------------------------------------------

void EditorPaneView::presentPrompt(const FileTreePrompt& prompt)
{
    // At most one name sheet is up. Closing the earlier one also deletes it, through
    // WA_DeleteOnClose, without applying its name.
    if (m_nameSheet)
        m_nameSheet->close();
    const QString title = prompt.kind == FileTreePrompt::Kind::newFile     ? QStringLiteral("New File")
                          : prompt.kind == FileTreePrompt::Kind::newFolder ? QStringLiteral("New Folder")
                                                                           : QStringLiteral("Rename");
    // A rename starts from the entry's present name, "a.cpp" for "/p/src/a.cpp", while a new entry
    // starts blank.
    const QString text = prompt.kind == FileTreePrompt::Kind::rename ? paneLastComponent(prompt.path) : QString();
    QPointer<EditorPaneView> pane(this);
    m_nameSheet = new RenameSheet(title, text, [pane, prompt](const QString& name) {
        if (pane)
            pane->apply(prompt, name);
    }, this);
    m_nameSheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer arrives through the callback, which holds its own copy
    // of the prompt.
    m_nameSheet->open();
}

void EditorPaneView::presentTrash(const FileNode& node)
{
    if (m_trashQuestion)
        m_trashQuestion->close();
    auto* question = new QMessageBox(this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setIcon(QMessageBox::Warning);
    // A file name may contain angle brackets, and plain text keeps them from being read as markup.
    question->setTextFormat(Qt::PlainText);
    question->setText(QStringLiteral("Move “%1” to the Trash?").arg(node.name));
    QPushButton* move = question->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    markDestructiveButtons(question);
    QPointer<EditorPaneView> pane(this);
    // Only the move button leads to trash(), so cancelling or dismissing the question changes
    // nothing. The node is captured by value, as the tree may have changed before the answer
    // comes.
    connect(question, &QMessageBox::buttonClicked, this, [pane, move, node](QAbstractButton* clicked) {
        if (pane && clicked == move)
            pane->trash(node);
    });
    m_trashQuestion = question;
    question->open();
}

} // namespace mirovanti
