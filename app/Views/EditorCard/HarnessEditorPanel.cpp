/*
 * Shows one project's open files as an editor card that takes its content from elsewhere: the file
 * list and the selection from the project store, the documents from the editor registry. What the
 * user does is written to the store, the registry or the panel bindings, and refresh() then
 * redraws header, tabs, tree marks, status bar and editor area together from the current state.
 * refresh() looks documents up without opening them, so appeared(), projectChanged() and
 * openFile() have to open them beforehand. Quick open lives outside the card, over the window's
 * content, and reaches back through a guarded pointer.
 */
#include "app/Views/EditorCard/HarnessEditorPanel.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Editor/FileIndex.h"
#include "app/Editor/FileTreeModel.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "app/Views/EditorPane/EditorAreaFrame.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/EditorStatusBar.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Host/ProjectHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// Upper limit of the tree in the wide form; any width beyond it goes to the text.
constexpr int wideTreeWidth = 200;
// Short of room the wide tree gives way to the text, down to this: the wide card then docks beside the
// thread in a window of the default size, where the whole tree and the text's least would not fit.
constexpr int wideTreeLeast = 160;
// Fixed, since the narrow tree lies over the text column and takes no width from it.
constexpr int narrowTreeWidth = 240;

// "No file open" over "Open a file", in the middle of the editor area.
class EditorCardEmpty : public QWidget {
public:
    EditorCardEmpty(TintColor tint, std::function<void()> onOpen)
    {
        setObjectName(QStringLiteral("editorCardEmpty"));
        auto* column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        column->addWidget(new PaneText(QStringLiteral("No file open"), systemFont(12), paneLabel(LabelLevel::secondary),
                                       this, Qt::ElideNone),
                          0, Qt::AlignHCenter);
        auto* open = new ActionButton(QStringLiteral("Open a file"), ActionButton::Size::regular, this);
        open->setTint(tint);
        open->setObjectName(QStringLiteral("openFile"));
        connect(open, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen)] { onOpen(); });
        column->addWidget(open, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_open = open;
    }

protected:
    // Laid out by now: where a driver from outside finds the button.
    void resizeEvent(QResizeEvent*) override
    {
        // A resize before the first show is skipped; showEvent() notes the place then.
        if (isVisible())
            Diagnostics::notePlace(QStringLiteral("place.editorCard.openFile"), *m_open);
    }
    void showEvent(QShowEvent*) override
    {
        Diagnostics::notePlace(QStringLiteral("place.editorCard.openFile"), *m_open);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
    }

private:
    QWidget* m_open;
};

} // namespace

// The card's body: in the wide form the tree, a divider and the editor
// column side by side; in the narrow form the editor column alone, the tree
// laid over its leading edge while it is shown.
class EditorCardBody : public QWidget {
public:
    EditorCardBody(QWidget* parent)
        : QWidget(parent)
    {
    }

    void place(QWidget* tree, QWidget* column, bool wide, bool showsTree)
    {
        m_tree = tree;
        m_column = column;
        m_wide = wide;
        // The wide form shows the tree whatever the sidebar flag says.
        m_showsTree = wide || showsTree;
        // The minimum size depends on the form, so the parent layout has to ask for it again.
        updateGeometry();
        layOut();
    }

    // The text keeps its least width beside a tree laid out in its own column.
    QSize minimumSizeHint() const override
    {
        // Before the first place() there is no column to measure.
        if (!m_column)
            return QWidget::minimumSizeHint();
        const QSize column = m_column->minimumSizeHint();
        // The extra 1 is the divider: a column that needs 400 gives 561 in the wide form and 400
        // in the narrow one, where the tree overlaps it.
        return {column.width() + (m_wide ? wideTreeLeast + 1 : 0), column.height()};
    }

protected:
    void resizeEvent(QResizeEvent*) override { layOut(); }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_tree || !m_showsTree)
            return;
        QPainter painter(this);
        const int edge = treeWidth();
        // In the wide form layOut() leaves the pixel column at x = edge to neither child, so the
        // line painted here stays visible between them.
        painter.fillRect(QRect(edge, 0, 1, height()), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
    }

private:
    int treeWidth() const
    {
        if (!m_wide)
            return narrowTreeWidth;
        // The tree takes what the text's minimum and the divider leave, within its limits. With a
        // text minimum of 400, a body 700 wide gives 299, cut to 200; 580 gives 179; 500 gives 99,
        // raised to 160. Needs m_column, which place() sets together with the tree.
        return std::clamp(width() - 1 - m_column->minimumSizeHint().width(), wideTreeLeast, wideTreeWidth);
    }

    void layOut()
    {
        if (!m_tree || !m_column)
            return;
        const int edge = treeWidth();
        m_tree->setVisible(m_showsTree);
        if (m_wide) {
            m_tree->setGeometry(0, 0, edge, height());
            // A body narrower than the tree and divider leaves the column 0 wide instead of
            // negative.
            m_column->setGeometry(edge + 1, 0, std::max(0, width() - edge - 1), height());
        } else {
            m_column->setGeometry(rect());
            // On a body narrower than the tree, say 180, the overlay shrinks to 180 so that its
            // right edge stays in view.
            m_tree->setGeometry(0, 0, std::min(edge, width()), height());
            // Tree and column are siblings that overlap here, so the tree has to be on top.
            m_tree->raise();
        }
        // The divider is painted by this widget, so moving the children alone would not redraw it.
        update();
    }

    QWidget* m_tree = nullptr;
    QWidget* m_column = nullptr;
    bool m_wide = false;
    bool m_showsTree = false;
};

HarnessEditorPanel::HarnessEditorPanel(ProjectStore& store, const Project& project, PanelBinding isExpanded,
                                       PanelBinding isWide, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_tree(new FileTreeModel(project, this))
    , m_index(new FileIndex(this))
    , m_appearanceToken(TerminalHostView::appearanceToken(AppSettings::shared()))
    , m_frame(new SideCardFrame(this))
{
    setAccessibleName(QStringLiteral("Editor"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_frame);

    m_body = new EditorCardBody(m_frame);
    m_frame->body()->addWidget(m_body, 1);

    auto* column = new QWidget(m_body);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_tabBar = new EditorTabBar(column);
    // The card's own copy of the project is left alone here; projectChanged() picks the new
    // selection up from the store.
    m_tabBar->onSelect = [this](const QString& path) { m_store.selectEditorFile(path, m_project.id); };
    m_tabBar->onClose = [this](const QString& path) { AppActions::closeEditorTab(m_store, m_project.id, path); };
    m_tabBar->onQuickOpen = [this] { showQuickOpen(); };
    m_tabBar->onToggleSidebar = [this] { setShowsSidebar(!m_showsSidebar); };
    // The card has no agent column: its toggle is hidden below.
    m_tabBar->onToggleAgent = [] {};
    m_tabBar->agentButton()->hide();
    columnLayout->addWidget(m_tabBar);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(6, 4, 6, 6);
    m_area = new EditorAreaFrame(column);
    inset->addWidget(m_area);
    columnLayout->addLayout(inset, 1);
    m_statusBar = new EditorStatusBar(column);
    columnLayout->addWidget(m_statusBar);

    m_fileTree = new FileTreeView(*m_tree, !project.isRemote(), m_body);
    m_fileTree->setChangesFiles(false);
    m_fileTree->onOpen = [this](const QString& path) { openFile(path); };
    m_body->place(m_fileTree, column, wideForm(), m_showsSidebar);

    // These senders are shared and can outlive the card; with the card as receiver, Qt drops the
    // connections when it is destroyed.
    connect(&store, &ProjectStore::projectsChanged, this, &HarnessEditorPanel::projectChanged);
    connect(&store, &ProjectStore::generalChanged, this, &HarnessEditorPanel::projectChanged);
    connect(&EditorRegistry::shared(), &EditorRegistry::changed, this, &HarnessEditorPanel::refresh);
    connect(&AppSettings::shared(), &AppSettings::changed, this, &HarnessEditorPanel::settingsChanged);
    // A link to a file opens this panel on it: the keyboard follows.
    connect(&HarnessPanels::shared(), &HarnessPanels::openRequested, this, [this](HarnessPanels::Panel panel) {
        if (panel == HarnessPanels::Panel::editor)
            focusTextSoon();
    });
    // Last, because it touches each widget built above. It also builds the header for the first
    // time.
    refresh();
}

HarnessEditorPanel::~HarnessEditorPanel()
{
    // The shown document's surface goes back to its document.
    m_area->host()->embed(nullptr);
    // The sheet is a child of the window's content, not of the card, so it would otherwise stay on
    // screen after the card.
    if (m_quickOpen)
        m_quickOpen->deleteLater();
}

bool HarnessEditorPanel::wideForm() const
{
    return m_isWide.get();
}

std::optional<QString> HarnessEditorPanel::selectedPath() const
{
    return editorSelectedPath(m_project);
}

EditorDocument* HarnessEditorPanel::selectedDocument() const
{
    // Null has two meanings for callers: no file is open, or the selected file has no document in
    // the registry yet.
    const auto path = selectedPath();
    return path ? EditorRegistry::shared().document(m_project, *path) : nullptr;
}

QWidget* HarnessEditorPanel::shownEditorView() const
{
    return m_area->shown();
}

ConflictBanner* HarnessEditorPanel::conflictBanner() const
{
    return m_area->banner();
}

void HarnessEditorPanel::buildHeader()
{
    const bool wide = wideForm();
    // m_headerWide starts empty and so differs from either form, which makes the first call build.
    // Later calls return here until the form flips. A rebuild assigns the button members anew, so
    // a button fetched through an accessor before a flip is no longer the current one.
    if (m_headerWide == wide)
        return;
    m_headerWide = wide;
    m_frame->clearHeader();
    QWidget* parent = m_frame->headerWidget();
    m_frame->header()->addWidget(new SymbolView(QStringLiteral("chevron.left.forwardslash.chevron.right"), 10, parent),
                                 0, Qt::AlignVCenter);
    auto* title = new QLabel(QStringLiteral("Editor"), parent);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    // Keeps the title from being squeezed below its text when the header runs short of room.
    title->setMinimumWidth(title->sizeHint().width());
    m_frame->header()->addWidget(title);
    m_frame->addGap();
    m_sidebarButton = m_frame->addGlyphButton(QStringLiteral("sidebar.left"), QStringLiteral("Toggle file tree"),
                                              [this] { setShowsSidebar(!m_showsSidebar); });
    // The wide form always shows the tree, so there is nothing to toggle.
    m_sidebarButton->setEnabled(!wide);
    m_quickOpenButton = m_frame->addGlyphButton(QStringLiteral("magnifyingglass"), QStringLiteral("Open file…"),
                                                [this] { showQuickOpen(); });
    auto* save = new ActionButton(QStringLiteral("Save"), ActionButton::Size::small, parent);
    save->setShortcut(QKeySequence::Save);
    save->setToolTip(QStringLiteral("Save (%1)").arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    connect(save, &QAbstractButton::clicked, this, &HarnessEditorPanel::save);
    m_frame->header()->addWidget(save, 0, Qt::AlignVCenter);
    m_save = save;
    // The toggle only writes the binding; header and body take the new form at the next refresh().
    m_wide = m_frame->addWidenToggle(wide, QStringLiteral("Give Editor most of the pane"),
                                     systemColor(m_project.tint, palette()), [this](bool value) { m_isWide.set(value); });
    m_fold = m_frame->addFoldButton(QStringLiteral("Fold away the editor"), [this] { m_isExpanded.set(false); });
}

// ---- Coming on screen and following the models ---------------------------------------------------

void HarnessEditorPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appeared();
}

void HarnessEditorPanel::appeared()
{
    // A copy: opening a document may bring the project anew.
    EditorRegistry::shared().openMissingDocuments(Project(m_project));
    // Only a blocking host is indexed just for showing the card; with other hosts the scan waits
    // until showQuickOpen() asks for it.
    if (dynamic_cast<BlockingProjectHost*>(m_tree->host().get()))
        m_index->scanIfNeeded(m_project.path, m_tree->rules(), m_tree->host());
    if (EditorDocument* document = selectedDocument())
        document->checkForExternalChange();
    if (const auto path = selectedPath())
        m_tree->reveal(*path);
    refresh();
}

void HarnessEditorPanel::projectChanged()
{
    const std::optional<Project> current = m_store.project(m_project.id);
    // A project the store no longer has leaves the card on its last copy.
    if (!current)
        return;
    const QStringList oldFiles = m_project.editorFiles;
    // Has to be read before m_project is replaced, since selectedPath() works from that copy.
    const std::optional<QString> oldSelection = selectedPath();
    m_project = *current;
    const std::optional<QString> selection = selectedPath();
    // Closing the selected "a" out of "a" and "b" changes both list and selection: "b" becomes the
    // selected path, gets its document if it had none, is checked against the disk and revealed in
    // the tree. A signal that changes neither, such as a new tint, goes straight to refresh().
    if (m_project.editorFiles != oldFiles || selection != oldSelection)
        EditorRegistry::shared().openMissingDocuments(Project(m_project));
    if (selection != oldSelection) {
        if (EditorDocument* document = selectedDocument())
            document->checkForExternalChange();
        if (selection)
            m_tree->reveal(*selection);
    }
    refresh();
}

void HarnessEditorPanel::settingsChanged()
{
    const QString token = TerminalHostView::appearanceToken(AppSettings::shared());
    // The signal comes for other settings too; an equal token means that nothing about the look
    // has changed.
    if (token == m_appearanceToken)
        return;
    // Stored even while the card is folded away, so that the next refresh() hands the current
    // token to the editor area.
    m_appearanceToken = token;
    if (!m_isExpanded.get())
        return;
    EditorRegistry::shared().applyAppearanceToAll();
    refresh();
}

void HarnessEditorPanel::refresh()
{
    // Has to run first: m_save is null until the header has been built once.
    buildHeader();
    const bool wide = wideForm();
    const std::optional<QString> path = selectedPath();
    EditorDocument* document = selectedDocument();
    const EditorRegistry& registry = EditorRegistry::shared();

    m_save->setEnabled(document && document->isDirty());
    EditorTabBar::State tabs;
    tabs.paths = m_project.editorFiles;
    tabs.selectedPath = path;
    tabs.tint = m_project.tint;
    tabs.projectRoot = m_project.path;
    // A file without an open document gets neither mark, as there is nothing to ask.
    for (const QString& file : m_project.editorFiles)
        if (const EditorDocument* open = registry.document(m_project, file)) {
            if (open->isDirty())
                tabs.dirty.insert(file);
            if (open->conflictsWithDisk())
                tabs.conflicted.insert(file);
        }
    tabs.revealable = !m_project.isRemote();
    m_tabBar->setState(std::move(tabs));
    m_fileTree->setMarks(m_project.tint, path,
                         QSet<QString>(m_project.editorFiles.begin(), m_project.editorFiles.end()));
    m_statusBar->setVisible(wide);
    m_statusBar->setDocument(document, m_project.path, m_project.tint);
    // The caret is followed in one document at a time, so the former connection goes when another
    // document is selected. m_watched is a QPointer and turns null when its document is deleted,
    // so a new document at the same address still counts as different.
    if (document != m_watched) {
        disconnect(m_caretWatch);
        m_watched = document;
        if (document)
            m_caretWatch = connect(document, &EditorDocument::caretChanged, this, [this] {
                // Looks the document up again at each caret move instead of holding on to a
                // pointer.
                m_statusBar->setDocument(selectedDocument(), m_project.path, m_project.tint);
            });
    }
    // The area's parent is the editor column made in the constructor.
    m_body->place(m_fileTree, m_area->parentWidget(), wide, m_showsSidebar);
    // The factory runs only when the empty state is not already on screen, so repeated refreshes
    // do not pile up widgets.
    m_area->showDocument(document, m_appearanceToken, !m_project.isRemote(), [this] {
        return new EditorCardEmpty(m_project.tint, [this] { showQuickOpen(); });
    });
    noteShown(document);
}

void HarnessEditorPanel::noteShown(const EditorDocument* document)
{
    // A hidden card writes nothing, so it cannot overwrite what a visible one noted under the same
    // key.
    if (isVisible())
        m_area->noteShown(QStringLiteral("editorCard"), document, m_project.path);
}

void HarnessEditorPanel::setShowsSidebar(bool shows)
{
    // In the wide form the flag is kept without effect and counts again once the card is narrow.
    m_showsSidebar = shows;
    refresh();
}

// ---- Actions ------------------------------------------------------------------------------------

void HarnessEditorPanel::openFile(const QString& path)
{
    // The result is dropped on purpose: the registry should hold the document before the store's
    // change makes the card look it up.
    EditorRegistry::shared().document(path, ProjectStore::host(m_project));
    m_store.openEditorFile(path, m_project.id);
    m_tree->reveal(path);
    // The narrow tree covers the start of the text just opened, so it closes after a choice.
    if (!wideForm())
        setShowsSidebar(false);
    focusTextSoon();
}

void HarnessEditorPanel::focusTextSoon()
{
    // After the quick-open sheet that asked has gone and the text is in place.
    QTimer::singleShot(0, this, [this] {
        // The card may have been folded away between the request and this turn of the event loop.
        if (isVisible())
            m_area->focusText(selectedDocument());
    });
}

void HarnessEditorPanel::save()
{
    // An unchanged document is not written again, whoever calls this.
    if (EditorDocument* document = selectedDocument(); document && document->isDirty())
        document->save();
}

void HarnessEditorPanel::showQuickOpen()
{
    // One sheet at a time; a second request leaves the first as it is.
    if (m_quickOpen)
        return;
    m_index->scanIfNeeded(m_project.path, m_tree->rules(), m_tree->host());
    // The callbacks belong to a sheet that does not live under the card, so they must notice when
    // the card has gone.
    QPointer<HarnessEditorPanel> card(this);
    // Given to both the sheet and its surface, so it may be called twice; the second call finds
    // m_quickOpen null and does nothing. Deletion is deferred because the call may come from
    // inside the surface itself.
    const auto dismiss = [card] {
        if (card && card->m_quickOpen) {
            card->m_quickOpen->hide();
            card->m_quickOpen->deleteLater();
            card->m_quickOpen = nullptr;
        }
    };
    auto* sheet = new QuickOpenSheet(
        *m_index, systemColor(m_project.tint, palette()),
        [card](const QString& path) {
            if (card)
                card->openFile(path);
        },
        dismiss);
    // Over the window's content, as the other sheets of the window are.
    QWidget* over = window();
    // A window without a central widget carries the sheet directly.
    if (auto* main = qobject_cast<QMainWindow*>(over); main && main->centralWidget())
        over = main->centralWidget();
    SettingsModalSurface::Panel panel;
    panel.size = [](QSize) { return QuickOpenSheet::sheetSize; };
    m_quickOpen = new SettingsModalSurface(sheet, dismiss, over, panel);
    m_quickOpen->show();
    m_quickOpen->raise();
    sheet->field()->setFocus();
    Diagnostics::note(QStringLiteral("quickOpen"), QStringLiteral("shown"));
    // Captures nothing and names no receiver, so the note is written even when the card was
    // destroyed before the sheet.
    connect(m_quickOpen.data(), &QObject::destroyed,
            [] { Diagnostics::note(QStringLiteral("quickOpen"), QStringLiteral("none")); });
}

SettingsModalSurface* HarnessEditorPanel::quickOpen() const
{
    return m_quickOpen;
}

} // namespace mirovanti
