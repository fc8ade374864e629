/*
 * Turns the workspace's state into a row of pills and replaces that row wholesale instead of
 * patching it. Signals from the workspace and the shared registries end in refresh(), which folds
 * a burst of them into one deferred pass; that pass compares stateKey() with the last key and
 * calls rebuild() when they differ. rebuild() fills the row from makeIdentity(), makeAccounts()
 * and makeActions(), which all need a project. The work mode switcher is carried from one build to
 * the next, so it is moved out before the old row is deleted. A newly shown value also needs a
 * place in stateKey(), or its change draws nothing.
 */
#include "app/Views/Workspace/ProjectHeader.h"

#include "app/Meet/MeetPresence.h"

#include "app/Design/WorkTab.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/System/AppActions.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Views/Sidebar/FolderExistence.h"
#include "app/Views/Workspace/GitBadge.h"
#include "app/Views/Workspace/InlineActionIcon.h"
#include "app/Views/Workspace/InlineToolbarPill.h"
#include "app/Views/Workspace/ProjectHeaderLayout.h"
#include "app/Views/Workspace/WorkModeSwitcher.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Widgets/FlowRow.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Web/BrowserSplit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTimer>

namespace mirovanti {

namespace {

// The identity block: a button whose children only show.
class ProjectIdentityButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // The size comes from the row laid out inside; until a layout is set the size is invalid,
    // which Qt takes as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // QAbstractButton leaves painting pure virtual, so an empty body is required; the child labels
    // paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

// The pills with names while they fit, else without.
class AccountPillsRow : public QWidget {
public:
    // Takes over two ready-made rows of the same pills, so changing between them on a resize needs
    // no rebuild of the header.
    AccountPillsRow(QWidget* named, QWidget* bare, QWidget* parent)
        : QWidget(parent)
        , m_named(named)
        , m_bare(bare)
    {
        named->setParent(this);
        bare->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // The two hints span the range a layout may choose from: the full width with names is
    // preferred, the bare width is the least. resizeEvent() then decides by the width really
    // given.
    QSize sizeHint() const override { return m_named->sizeHint(); }
    QSize minimumSizeHint() const override { return m_bare->sizeHint(); }
    // Asked relative to this row, so the answer holds even while the window itself is hidden.
    bool showsNames() const { return m_named->isVisibleTo(this); }

protected:
    // Shows one of the two rows and sets it against the right edge. With 300 for the named row and
    // 120 for the bare one, a width of 250 shows the bare row at x = 130, while exactly 300 still
    // counts as fitting. Below 120 the x turns negative and the left end is cut off.
    void resizeEvent(QResizeEvent*) override
    {
        const bool fits = m_named->sizeHint().width() <= width();
        m_named->setVisible(fits);
        m_bare->setVisible(!fits);
        QWidget* shown = fits ? m_named : m_bare;
        shown->setGeometry(QRect(QPoint(width() - shown->sizeHint().width(), 0), shown->sizeHint()));
    }

private:
    QWidget* m_named;
    QWidget* m_bare;
};

// One entry of the pane layout menu. The label is read as UTF-8, since "Grid 2×2" goes beyond
// ASCII; the symbol name is read as Latin-1.
struct PaneLayoutChoice {
    PaneLayout layout;
    const char* label;
    const char* symbol;
};

// The order here is the menu's order. The toolbar icon is looked up here too, so a layout without
// an entry would leave that icon's symbol name empty.
constexpr PaneLayoutChoice paneLayoutChoices[] = {
    {PaneLayout::single, "Single", "rectangle"},
    {PaneLayout::columns, "Side by Side", "rectangle.split.2x1"},
    {PaneLayout::rows, "Stacked", "rectangle.split.1x2"},
    {PaneLayout::grid, "Grid 2×2", "rectangle.split.2x2"},
};

QString nativeShortcut(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// The menus' command of that name; none without the menus.
QAction* menuCommand(const QString& name)
{
    // A QMenu is a popup window, so the menus turn up among the top-level widgets. The action must
    // be a direct child of its menu with this object name; the first match wins.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(window))
            if (QAction* item = window->findChild<QAction*>(name, Qt::FindDirectChildrenOnly))
                return item;
    return nullptr;
}

// A tooltip naming the shortcut the menus give the command where the focus
// is (with a terminal focused Ctrl+letter is the shell's); without the menus
// the command's own key.
void hintShortcut(InlineActionIcon* icon, const QString& text, const QString& command, const QKeySequence& own)
{
    // Looked up once per icon. An icon made before the menus exist keeps the command's own key
    // until the next rebuild makes a new icon.
    QAction* item = menuCommand(command);
    // The shortcut is read each time this runs, not when it is made. "New session" with Ctrl+T
    // gives "New session (Ctrl+T)", and the bare text when the key is empty. The text stays in
    // front, which action() relies on to find the icon by prefix.
    const auto hint = [icon, text, item, own] {
        const QKeySequence key = item ? item->shortcut() : own;
        const QString tip = key.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, nativeShortcut(key));
        icon->setToolTip(tip);
        icon->setAccessibleName(tip);
    };
    hint();
    // QAction::changed also fires when the menus swap the shortcut. The icon is the connection's
    // context, so the link ends when a rebuild deletes the icon.
    if (item)
        QObject::connect(item, &QAction::changed, icon, hint);
}

} // namespace

ProjectHeader::ProjectHeader(ProjectWorkspace& workspace, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_appSettings(settings)
{
    // This outer layout stays for the header's whole life; rebuild() puts each new content widget
    // into it through layout().
    auto* margins = new QVBoxLayout(this);
    margins->setContentsMargins(12, 8, 12, 8);
    connect(&workspace, &ProjectWorkspace::changed, this, &ProjectHeader::refresh);
    connect(&workspace.git(), &GitStatusModel::snapshotChanged, this, &ProjectHeader::refresh);
    connect(&BrowserSplit::shared(), &BrowserSplit::changed, this, &ProjectHeader::refresh);
    connect(&RemoteEngineAccounts::shared(), &RemoteEngineAccounts::changed, this, &ProjectHeader::refresh);
    connect(&FolderExistence::shared(), &FolderExistence::changed, this, &ProjectHeader::refresh);
    // agy found or lost gains or loses its pill.
    connect(&EngineAvailability::shared(), &EngineAvailability::changed, this, &ProjectHeader::refresh);
    connect(&EditorRegistry::shared(), &EditorRegistry::changed, this, &ProjectHeader::refresh);
    // Each of these engines has its own profile store, and its account name, sign-in state and
    // usage all go into the state key.
    for (HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        EngineProfileStore& store = EngineProfileStore::of(provider);
        connect(&store, &EngineProfileStore::profilesChanged, this, &ProjectHeader::refresh);
        connect(&store, &EngineProfileStore::signInStateChanged, this, &ProjectHeader::refresh);
        connect(&store, &EngineProfileStore::usageChanged, this, &ProjectHeader::refresh);
    }
    // Built at once rather than through refresh(), so the header has its content before the event
    // loop first turns.
    rebuildIfChanged();
}

// A selection that is no longer among the open files is ignored: with a.cpp and b.cpp open and
// c.cpp still marked as selected, the result is for a.cpp. Null without a project or open files.
EditorDocument* ProjectHeader::selectedDocument() const
{
    const auto project = m_workspace.project();
    if (!project || project->editorFiles.isEmpty())
        return nullptr;
    const QString file = project->selectedEditorFile && project->editorFiles.contains(*project->selectedEditorFile)
        ? *project->selectedEditorFile
        : project->editorFiles.first();
    return EditorRegistry::shared().document(*project, file);
}

bool ProjectHeader::folderAvailable() const
{
    const auto project = m_workspace.project();
    // The folder check may have no answer yet; until then the folder counts as present, so the
    // missing-folder look waits for a definite no. The FolderExistence signal brings the later
    // answer in.
    return !project || project->isRemote() || FolderExistence::shared().isDirectory(project->path).value_or(true);
}

QString ProjectHeader::identityTooltip() const
{
    const auto project = m_workspace.project();
    if (!project)
        return {};
    return folderAvailable() ? project->path : project->path + QStringLiteral(" — folder is missing");
}

// Joins what the header draws into one string, so that comparing two states is a string
// comparison. A git count going from 2 to 3 changes the key and causes a rebuild; a signal that
// alters none of these values costs the key and nothing more.
QString ProjectHeader::stateKey() const
{
    const auto project = m_workspace.project();
    if (!project)
        return {};
    QStringList parts {uuidText(project->id), project->name, project->path, toString(project->tint),
                       toString(project->viewMode), toString(project->layout), project->hostID.value_or(QString()),
                       QString::number(int(m_workspace.tab())), folderAvailable() ? QStringLiteral("1") : QStringLiteral("0"),
                       BrowserColumn::isOpen(project->id) ? QStringLiteral("open") : QString(),
                       m_workspace.selectedController() ? QStringLiteral("term") : QString(),
                       m_workspace.remoteHostConnected() ? QStringLiteral("up") : QString(),
                       MeetPresence::shared().isLive(project->id) ? QStringLiteral("live") : QString()};
    // The dirty mark is what enables and disables the Save button: the first edit and the finished
    // save each change the key.
    if (const EditorDocument* document = selectedDocument())
        parts << document->path() << (document->isDirty() ? QStringLiteral("dirty") : QString());
    if (const auto& snapshot = m_workspace.git().snapshot())
        parts << snapshot->branch << QString::number(snapshot->changedFiles);
    for (HarnessProvider provider : m_workspace.visibleEngines()) {
        // A pill made just to be questioned and destroyed at the end of the pass. Asking the pill
        // itself keeps the key in step with what the real pills show.
        EngineAccountPill probe(m_workspace, provider, true);
        parts << toString(provider) << probe.accountName() << (probe.isSignedIn() ? QStringLiteral("in") : QString())
              << probe.usageNote().value_or(QString());
        if (const auto usage = probe.usageState(); usage && usage->headline())
            parts << QString::number(usage->headline()->percent);
    }
    // The unit separator keeps neighbouring values apart: "ab" and "c" do not join to the same
    // text as "a" and "bc".
    return parts.join(QChar(0x1f));
}

void ProjectHeader::refresh()
{
    // Changes arrive while the header's own buttons and menus are handling
    // events: it is rebuilt once the event loop is back, never under them.
    if (m_refreshPending)
        return;
    // Five signals in one turn of the event loop start one timer; the other four return above.
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change reported while rebuilding schedules another pass
        // instead of being dropped.
        m_refreshPending = false;
        rebuildIfChanged();
    });
}

void ProjectHeader::rebuildIfChanged()
{
    const QString key = stateKey();
    // Without a project there is no content, so this goes on to rebuild(), which clears up and
    // returns early.
    if (key == m_key && m_content)
        return;
    m_key = key;
    rebuild();
}

void ProjectHeader::rebuild()
{
    // The switcher sits inside the old content. Left there, it would be deleted along with it and
    // m_switcher would dangle.
    if (m_switcher)
        m_switcher->setParent(this);
    // Everything below pointed into the deleted tree, so the pointers are reset together; the
    // accessors then return null rather than dead widgets when no project follows.
    delete m_content;
    m_content = nullptr;
    m_identity = nullptr;
    m_accounts = nullptr;
    m_settings = nullptr;
    m_actions.clear();
    if (!m_workspace.project())
        return;
    m_content = new QWidget(this);
    auto* header = new ProjectHeaderLayout(m_content);
    auto* identity = new InlineToolbarPill(makeIdentity(), 0, m_content);
    identity->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header->addWidget(identity);
    // The pills are made twice, with and without names, and the row picks one set by its width.
    m_accounts = new AccountPillsRow(makeAccounts(true), makeAccounts(false), m_content);
    header->addWidget(m_accounts);
    header->addWidget(makeActions());
    layout()->addWidget(m_content);
    // Now, not on the next turn as a layout would: a click landing meanwhile would meet an empty header.
    m_content->show();
    // Queued, so the positions are read after this call has returned and not in the middle of
    // building. The call is dropped if the header is destroyed first.
    QMetaObject::invokeMethod(this, &ProjectHeader::noteWorkTabs, Qt::QueuedConnection);
}

void ProjectHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QMetaObject::invokeMethod(this, &ProjectHeader::noteWorkTabs, Qt::QueuedConnection);
}

// Reports the centre of each tab button in window coordinates. A 40 by 20 button at (100, 8) is
// noted as "119,17", because QRect::center() rounds down to (19, 9).
void ProjectHeader::noteWorkTabs()
{
    // Without a project the switcher is a hidden child of the header and m_content is null, so
    // this return also guards the use of m_content below.
    if (!m_switcher || !m_switcher->isVisible())
        return;
    for (WorkTab tab : m_switcher->tabs()) {
        const QWidget* button = m_switcher->button(tab);
        const QPoint centre = button->mapTo(button->window(), button->rect().center());
        Diagnostics::note(QStringLiteral("workTab.") + WorkModeSwitcher::title(tab),
                          QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
    }
    // The button exists only in the terminals view; in other states the search yields null, and
    // null is passed on.
    Diagnostics::noteControl(QStringLiteral("newSession"), m_content->findChild<QWidget*>(QStringLiteral("newSession")));
}

// Needs a project, which rebuild() has checked. The button is returned without a parent for the
// caller to place, and m_identity keeps pointing at it until the next rebuild.
QWidget* ProjectHeader::makeIdentity()
{
    const Project project = *m_workspace.project();
    auto* button = new ProjectIdentityButton;
    m_identity = button;
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(7);
    button->setFixedHeight(22);
    // As narrow as its layout allows: a short row takes the width from the path.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const bool available = folderAvailable();
    auto* icon = new SymbolView(available ? QStringLiteral("folder.fill") : QStringLiteral("questionmark.folder"), 13, button);
    icon->setTint(available ? systemColor(project.tint, palette()) : systemColor(TintColor::orange, palette()));
    row->addWidget(icon);
    // A name given on the phone may hold line breaks; the pill has room for one line.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    // The pattern tries the pair \r\n before the single characters, so a Windows line break
    // becomes one space and not two. The accessible name below reuses this cleaned text.
    auto* name = new QLabel(QString(project.name).replace(lineBreak, QStringLiteral(" ")), button);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(systemFont(13, QFont::DemiBold));
    row->addWidget(name);
    // The path gives way first when the header is narrow; the button keeps the tooltip.
    auto* path = new ElidedLabel(Qt::ElideLeft, button);
    path->setCutsPathAtSeparators(true);
    path->setObjectName(QStringLiteral("path"));
    path->setFont(systemFont(11));
    QPalette dim = path->palette();
    dim.setColor(QPalette::WindowText, labelColor(LabelLevel::tertiary, palette()));
    path->setPalette(dim);
    // Whole while the row has room; only a short row cuts it, at its head.
    path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks and hovering pass through to the button, which holds the click handler and the
    // tooltip.
    path->setAttribute(Qt::WA_TransparentForMouseEvents);
    path->setFullText(project.displayPath());
    row->addWidget(path);
    if (const auto& snapshot = m_workspace.git().snapshot())
        row->addWidget(new GitBadge(*snapshot, button));
    button->setToolTip(identityTooltip());
    // Its texts are labels inside it, which a screen reader does not read as the button's name.
    button->setAccessibleName(name->text() + QStringLiteral(", ") + project.displayPath());
    button->setCursor(project.isRemote() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // A server's path is no path here: there is nothing to reveal.
    if (!project.isRemote())
        connect(button, &QAbstractButton::clicked, this, [path = project.path] { AppActions::revealInFileManager(path); });
    return button;
}

// Makes one pill per visible engine, in the workspace's order. Called once for each variant of the
// row.
QWidget* ProjectHeader::makeAccounts(bool showsNames)
{
    auto* row = new QWidget;
    auto* pills = new QHBoxLayout(row);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(7);
    for (HarnessProvider provider : m_workspace.visibleEngines())
        pills->addWidget(new EngineAccountPill(m_workspace, provider, showsNames, row));
    // Fixed at its natural size, so AccountPillsRow has a steady width to measure against and the
    // pills are not squeezed.
    row->setFixedSize(row->sizeHint());
    return row;
}

// The icon starts without a parent and gets one from the layout's widget. It is also listed in
// m_actions, which is how action() finds it.
InlineActionIcon* ProjectHeader::addAction(QLayout* row, const QString& symbol, const QString& tooltip, bool selected)
{
    auto* icon = new InlineActionIcon(symbol, selected);
    icon->setToolTip(tooltip);
    icon->setAccessibleName(tooltip);
    row->addWidget(icon);
    m_actions << icon;
    return icon;
}

// Matches by prefix, so "Save file" finds "Save file (Ctrl+S)" whatever the platform calls the
// key. If two tooltips share the prefix, the one added first is returned.
InlineActionIcon* ProjectHeader::action(const QString& name) const
{
    for (InlineActionIcon* icon : m_actions)
        if (icon->toolTip().startsWith(name))
            return icon;
    return nullptr;
}

QWidget* ProjectHeader::makeActions()
{
    const Project project = *m_workspace.project();
    // The handlers below capture the workspace itself and not this local name, so it must outlive
    // the header.
    ProjectWorkspace& workspace = m_workspace;
    // The view's tools, the settings and the work modes, each a pill, wrapping when the header is narrower than all
    // three.
    auto* actions = new QWidget;
    auto* outer = new FlowRow(7, actions);
    auto* tools = new QWidget;
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);

    std::vector<WorkTab> tabs {WorkTab::agent, WorkTab::terminal, WorkTab::design, WorkTab::meet};
    if (project.isRemote())
        tabs.erase(tabs.begin() + 1);
    // The switcher outlives the header's rebuilds, so its capsule slides to the new tab.
    if (m_switcher && (m_switcher->tabs() != tabs || m_switcherProject != project.id)) {
        delete m_switcher;
        m_switcher = nullptr;
    }
    if (!m_switcher) {
        m_switcher = new WorkModeSwitcher(tabs, project.id);
        m_switcherProject = project.id;
        // Connected once, when the switcher is made. Connecting on each rebuild would pile up
        // handlers on a switcher that is kept.
        connect(m_switcher, &WorkModeSwitcher::selected, this, [&workspace](WorkTab tab) {
            // Switching rebuilds the header under the click.
            QMetaObject::invokeMethod(&workspace, [&workspace, tab] { workspace.setTab(tab); }, Qt::QueuedConnection);
        });
        // Lets eventFilter() see the switcher move, resize and show.
        m_switcher->installEventFilter(this);
    }
    m_switcher->setSelection(workspace.tab());
    auto* switcherPill = new InlineToolbarPill(m_switcher, 5, actions);
    // Taking it out of the last header hid it.
    m_switcher->show();

    // An open studio hides the tools of the view beneath it; an open meeting hides the terminal
    // tools.
    const bool studio = workspace.isStudioOpen();
    const bool meeting = workspace.isMeetingOpen();
    const bool terminals = project.viewMode == ProjectViewMode::terminals;
    if (!studio && project.viewMode == ProjectViewMode::editor) {
        EditorDocument* document = selectedDocument();
        InlineActionIcon* save = addAction(row, QStringLiteral("arrow.down.doc"),
                                           QStringLiteral("Save file (%1)").arg(nativeShortcut(QKeySequence::Save)));
        save->setEnabled(document && document->isDirty());
        // Keeps the host and path rather than the document, which may be closed before the click;
        // it is looked up again then. Without a document both are empty and the button is
        // disabled.
        connect(save, &QAbstractButton::clicked, this,
                [this, host = document ? document->hostID() : QString(), path = document ? document->path() : QString()] {
            EditorDocument* target = EditorRegistry::shared().find(host, path);
            if (!target)
                return;
            // The save finishes later, and the continuation runs in the header's context. A false
            // result and an exception are treated alike: both lead to the message below, whose
            // detail comes from the document's own save error.
            receivedBy(this, target->saveFinished()).then(this, [this, host, path](QFuture<bool> saved) {
                try {
                    if (awaitHostResult(saved))
                        return;
                } catch (const std::exception&) {
                }
                // Which file, and why: the edits stay in the editor.
                EditorDocument* failed = EditorRegistry::shared().find(host, path);
                // The document may have been closed while saving, and then the message has no
                // detail text. open() does not block, so the box deletes itself when closed.
                auto* failure = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't save"),
                                                QStringLiteral("“%1” couldn't be saved.").arg(QFileInfo(path).fileName()),
                                                QMessageBox::Ok, this);
                failure->setInformativeText(failed ? failed->saveError().value_or(QString()) : QString());
                failure->setAttribute(Qt::WA_DeleteOnClose);
                failure->open();
            });
        });
    }
    if (!studio && !meeting && terminals) {
        InlineActionIcon* add = addAction(row, QStringLiteral("plus"), QStringLiteral("New session"));
        hintShortcut(add, QStringLiteral("New session"), QStringLiteral("newTab"), Qt::CTRL | Qt::Key_T);
        add->setObjectName(QStringLiteral("newSession"));
        // Owned by the button, so the menu goes with it at the next rebuild.
        auto* menu = new QMenu(add);
        menu->addAction(symbolIcon(QStringLiteral("sparkle")), QStringLiteral("Claude Code"), this,
                        [&workspace] { workspace.addSession(SessionSpec::Kind::claude()); });
        menu->addAction(symbolIcon(QStringLiteral("list.bullet.rectangle")), QStringLiteral("Claude Code · Planning"), this,
                        [&workspace] { workspace.addPlanningSession(); });
        menu->addAction(symbolIcon(QStringLiteral("terminal")), QStringLiteral("Shell"), this,
                        [&workspace] { workspace.addSession(SessionSpec::Kind::shell()); });
        menu->addSeparator();
        menu->addAction(symbolIcon(QStringLiteral("chevron.left.forwardslash.chevron.right")), QStringLiteral("Run Command…"),
                        this, [&workspace] { workspace.setSheet(ProjectWorkspace::Sheet::runCommand()); });
        add->setMenu(menu);
        // Told once the menu is up and holds the keyboard, for whoever types into it from outside.
        connect(menu, &QMenu::aboutToShow, menu, [menu] {
            QTimer::singleShot(0, menu, [] { Diagnostics::note(QStringLiteral("new session menu"), QStringLiteral("shown")); });
        });
        connect(menu, &QMenu::aboutToHide, menu,
                [] { Diagnostics::note(QStringLiteral("new session menu"), QStringLiteral("hidden")); });

        QString layoutSymbol;
        for (const PaneLayoutChoice& choice : paneLayoutChoices)
            if (choice.layout == project.layout)
                layoutSymbol = QLatin1String(choice.symbol);
        InlineActionIcon* layouts = addAction(row, layoutSymbol, QStringLiteral("Pane layout"));
        auto* layoutMenu = new QMenu(layouts);
        // Makes the entries exclusive, so one layout is ticked at a time. Choosing one changes the
        // project's layout, which is in the state key, and the rebuilt menu and icon follow from
        // that.
        auto* exclusive = new QActionGroup(layoutMenu);
        for (const PaneLayoutChoice& choice : paneLayoutChoices) {
            QAction* entry = layoutMenu->addAction(symbolIcon(QLatin1String(choice.symbol)), QString::fromUtf8(choice.label));
            entry->setCheckable(true);
            entry->setChecked(choice.layout == project.layout);
            exclusive->addAction(entry);
            connect(entry, &QAction::triggered, this, [&workspace, layout = choice.layout] { workspace.setLayout(layout); });
        }
        layouts->setMenu(layoutMenu);

        // The state key records whether a controller is selected, so these two buttons are enabled
        // again as soon as one appears.
        const bool hasTerminal = workspace.selectedController() != nullptr;
        InlineActionIcon* restart = addAction(row, QStringLiteral("arrow.clockwise"), QStringLiteral("Restart session"));
        hintShortcut(restart, QStringLiteral("Restart session"), QStringLiteral("reload"), Qt::CTRL | Qt::Key_R);
        restart->setEnabled(hasTerminal);
        connect(restart, &QAbstractButton::clicked, this, [&workspace] { workspace.restartSelected(); });
        InlineActionIcon* clear = addAction(row, QStringLiteral("clear"), QStringLiteral("Clear screen"));
        hintShortcut(clear, QStringLiteral("Clear screen"), QStringLiteral("clearScreen"), Qt::CTRL | Qt::Key_K);
        clear->setEnabled(hasTerminal);
        // The controller is fetched at the click. The key notes that there is one but not which,
        // so moving between sessions need not rebuild this button.
        connect(clear, &QAbstractButton::clicked, this, [&workspace] {
            // Control-L, as typed: the program clears its own screen.
            if (TerminalController* controller = workspace.selectedController())
                controller->termView()->send(QStringLiteral("\x0c"));
        });
        const bool open = BrowserColumn::isOpen(project.id);
        InlineActionIcon* column = addAction(
            row,
            open ? QStringLiteral("rectangle.trailinghalf.inset.filled.arrow.trailing")
                 : QStringLiteral("rectangle.trailinghalf.inset.filled"),
            QStringLiteral("Browser column for this project"), open);
        hintShortcut(column, QStringLiteral("Browser column for this project"), QStringLiteral("browserColumn"),
                     Qt::CTRL | Qt::ALT | Qt::Key_B);
        connect(column, &QAbstractButton::clicked, this, [id = project.id] { BrowserColumn::toggle(id); });
        InlineActionIcon* git = addAction(row, QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Refresh git status"));
        connect(git, &QAbstractButton::clicked, this, [&workspace] { workspace.git().refresh(); });
        if (!project.isRemote()) {
            InlineActionIcon* reveal = addAction(row, QStringLiteral("folder"), QStringLiteral("Show in File Manager"));
            hintShortcut(reveal, QStringLiteral("Show in File Manager"), QStringLiteral("revealProject"),
                         Qt::CTRL | Qt::SHIFT | Qt::Key_F);
            connect(reveal, &QAbstractButton::clicked, this, [path = project.path] { AppActions::revealInFileManager(path); });
        }
    }
    // The agent view, for one, adds no tools here; the unused widget has no parent yet and must be
    // deleted by hand, or an empty pill would show.
    if (row->count() > 0)
        outer->addWidget(new InlineToolbarPill(tools, 5, actions));
    else
        delete tools;

    // Made without addAction(), so action() does not find it; settingsButton() returns it.
    m_settings = new InlineActionIcon(QStringLiteral("gearshape.fill"));
    m_settings->setToolTip(QStringLiteral("Project Settings"));
    m_settings->setAccessibleName(QStringLiteral("Project Settings"));
    m_settings->setObjectName(QStringLiteral("project-settings-button"));
    // Keeps the id and asks the store at the click, so the window opens with the project's current
    // data, and nothing happens if the project is gone.
    connect(m_settings, &QAbstractButton::clicked, this, [this, id = project.id] {
        if (const std::optional<Project> shown = m_workspace.store().project(id))
            ProjectSettingsWindows::shared().show(*shown, m_workspace.store(), ProjectSettingsSection::general);
    });
    outer->addWidget(new InlineToolbarPill(m_settings, 3, actions));
    // Last, at the header's end: what a view adds goes before it, so it keeps its place from one view to the next.
    outer->addWidget(switcherPill);
    // Never narrower than its widest pill: the pills wrap, they do not shrink.
    int widest = 0;
    // With pills of 220, 30 and 150 the minimum is 220: the widest fits on a line of its own and
    // the others wrap around it.
    for (int index = 0; index < outer->count(); ++index)
        widest = std::max(widest, outer->itemAt(index)->sizeHint().width());
    actions->setMinimumWidth(widest);
    return actions;
}

void ProjectHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Both fills are translucent, so what lies behind the header shows through. In a header 40
    // high the divider is the row at y = 39, painted over the first fill.
    painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.025));
    // The divider under the header.
    painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1));
}

// Notes where the tab buttons are when the switcher moves, resizes or shows. Showing matters
// because each rebuild hides a kept switcher and shows it again. The event is passed on, not
// consumed.
bool ProjectHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_switcher && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                                  || event->type() == QEvent::Show)) {
        for (WorkTab tab : m_switcher->tabs())
            Diagnostics::notePlace(QStringLiteral("place.workTab.") + WorkModeSwitcher::title(tab),
                                   *m_switcher->button(tab));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mirovanti
