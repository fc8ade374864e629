/*
 * Builds the sidebar as one column (header, main area, bottom bar, account row) and keeps it in
 * step with the model, the stores and the settings. Store, terminal and model changes lead to
 * refresh(), which updates the list, the builds panel and the hint over the list. A change of
 * section leads to refreshSection(), which swaps the main area's widget, and a presentation change
 * leads to presentSheet(), which brings the open dialog in line with the pending state. The hint
 * and the dialog are each remembered under a text key, so repeated signals leave what is already
 * showing alone. Dialog answers go to the model or the store rather than changing the view
 * directly.
 */
#include "app/Views/Sidebar/SidebarView.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Models/BrowserProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Views/PanelChat/AgentChatView.h"

#include "app/Remote/GoogleAccount.h"
#include "app/Views/AccountMenu/AccountMenuButton.h"
#include "app/Storage/StorageAgentSession.h"
#include "app/Views/Storage/StorageAgentView.h"
#include "app/Views/SystemStats/RailStats.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Widgets/PanelDivider.h"
#include "core/System/SystemMonitor.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "core/Agent/BuildJob.h"
#include "core/Foundation/Json.h"
#include "app/Models/AppSettings.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Canvas/BrisentaSidebar.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Views/Builds/BuildJobsPanel.h"
#include "app/Views/Sidebar/FolderExistence.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/SearchWell.h"
#include "app/Views/Sidebar/SidebarBarButton.h"
#include "app/Views/Sidebar/SidebarHints.h"
#include "app/Views/Sidebar/SidebarList.h"
#include "app/Views/Sidebar/SidebarModel.h"
#include "app/Widgets/Alerts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Sizes a symbol button as the sidebar's chrome: a plain glyph with room to click.
class SidebarChromeButton : public QToolButton {
public:
    SidebarChromeButton(const QString& symbol, qreal glyph, QSize box, QWidget* parent)
        : QToolButton(parent)
        , m_symbol(symbol)
        , m_glyph(glyph)
    {
        setFixedSize(box);
        setCursor(Qt::PointingHandCursor);
        // Reached by tabbing only, so a click on the button does not take the keyboard focus from
        // the filter field.
        setFocusPolicy(Qt::TabFocus);
        // paintEvent() reads underMouse(), so the button has to repaint when the pointer enters or
        // leaves; this attribute makes Qt do that.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            // A press fills more strongly than hovering, and isDown() also covers a press made
            // from the keyboard, with the pointer elsewhere.
            painter.setBrush(withOpacity(primary, isDown() ? 0.12 : 0.07));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QColor ink = underMouse() ? primary : labelColor(LabelLevel::secondary, palette());
        // Centres the glyph with fractional division: 15 points in a 30 by 26 box start at (7.5,
        // 5.5). The pixmap is made for the screen's pixel ratio to stay sharp.
        painter.drawPixmap(QPointF((width() - m_glyph) / 2, (height() - m_glyph) / 2),
                           symbolPixmap(m_symbol, ink, m_glyph, devicePixelRatioF()));
    }

private:
    QString m_symbol;
    qreal m_glyph;
};


} // namespace

// The order matters: m_model exists before the make functions, which connect buttons to it and
// hand it to the list, and the widgets exist before refreshSection() and refresh(), which use them
// without null checks. The store and the settings are kept as references, so both must outlive the
// view.
SidebarView::SidebarView(ProjectStore& store, TerminalRegistry& terminals, AppSettings& settings,
                         std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_model(new SidebarModel(store, terminals, settings, this))
    , m_onToggleSidebar(std::move(onToggleSidebar))
{
    setMinimumWidth(200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());

    auto* main = new QWidget(this);
    // Shows one page at a time. The project column stays in it for good, while another section's
    // column is added and deleted by refreshSection().
    m_mainColumn = new QStackedLayout(main);
    m_projectColumn = makeProjectList();
    m_mainColumn->addWidget(m_projectColumn);
    column->addWidget(main, 1);
    m_bottomBar = makeBottomBar();
    column->addWidget(m_bottomBar);
    column->addWidget(makeAccountRow());

    connect(m_model, &SidebarModel::changed, this, &SidebarView::refresh);
    connect(m_model, &SidebarModel::presentationChanged, this, &SidebarView::presentSheet);
    // The braced list works because the four signals have the same type. Each of them can change
    // the rows, the builds panel's projects or the hint, so all go to the full refresh.
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::areasChanged, &ProjectStore::generalChanged,
                        &ProjectStore::selectedProjectIDChanged})
        connect(&store, signal, this, &SidebarView::refresh);
    // Both objects are listened to because the pending state is split: removal and renaming are
    // kept in the model, the New Area flag in the store.
    connect(&store, &ProjectStore::presentationChanged, this, &SidebarView::presentSheet);
    connect(&terminals, &TerminalRegistry::changed, this, &SidebarView::refresh);
    // The signal names the setting that changed, so other keys cost nothing here. Rebuilding the
    // section for each of them would delete and remake its column.
    connect(&settings, &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("appSection"))
            refreshSection();
        if (key == QLatin1String("showRailStats"))
            m_stats->setVisible(m_settings.showRailStats());
    });
    // The browser's chat wears the current profile's tint.
    for (auto signal : {&BrowserProfiles::currentProfileIDChanged, &BrowserProfiles::profilesChanged})
        connect(&BrowserProfiles::shared(), signal, this, [this] {
            if (AppSection::fromRawValue(m_settings.appSectionName()) == AppSection::browser())
                refreshSection();
        });
    // The connections only report later changes, so the first state is filled in by hand.
    refreshSection();
    refresh();
}

// An open sheet is a child of this view and is deleted by the base class destructor, when the
// members here are already gone. Cutting its connections to the view first keeps a late signal
// from running a handler on them.
SidebarView::~SidebarView()
{
    if (m_sheet)
        m_sheet->disconnect(this);
}

QDialog* SidebarView::sheet() const
{
    // A QPointer, so this turns null by itself once the dialog is deleted.
    return m_sheet;
}

QString SidebarView::title() const
{
    return m_title->text();
}

QWidget* SidebarView::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 10, 4);
    row->setSpacing(8);
    // The brand mark: from any other section, back to Work.
    row->addWidget(new AppLauncherButton(26, m_settings, false, header));
    // Only a starting text: refreshSection() sets the title to suit the section, at the latest at
    // the end of the constructor.
    m_title = new QLabel(QStringLiteral("Projects"), header);
    m_title->setFont(systemFont(13, QFont::Bold));
    row->addWidget(m_title);
    row->addStretch();
    m_toggle = new SidebarChromeButton(QStringLiteral("sidebar.left"), 15, QSize(30, 26), header);
    m_toggle->setToolTip(QStringLiteral("Hide sidebar"));
    m_toggle->setAccessibleName(QStringLiteral("Hide sidebar"));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_onToggleSidebar)
            m_onToggleSidebar();
    });
    row->addWidget(m_toggle);
    return header;
}

QWidget* SidebarView::makeProjectList()
{
    auto* projects = new QWidget(this);
    auto* column = new QVBoxLayout(projects);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* filterRow = new QWidget(projects);
    auto* filterMargins = new QHBoxLayout(filterRow);
    filterMargins->setContentsMargins(10, 8, 10, 6);
    auto* box = new SearchWell(filterRow);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(8, 5, 8, 5);
    inner->setSpacing(6);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 12, box);
    inner->addWidget(glass);
    m_filter = new QLineEdit(box);
    makeClearField(*m_filter);
    m_filter->setPlaceholderText(QStringLiteral("Filter projects"));
    m_filter->setFont(systemFont(12));
    // Turns off the macOS focus ring, which would be drawn around the bare field inside the search
    // well.
    m_filter->setAttribute(Qt::WA_MacShowFocusRect, false);
    inner->addWidget(m_filter, 1);
    m_clearFilter = new SidebarChromeButton(QStringLiteral("xmark.circle.fill"), 11, QSize(16, 16), box);
    m_clearFilter->setToolTip(QStringLiteral("Clear filter"));
    m_clearFilter->setAccessibleName(QStringLiteral("Clear filter"));
    // The field starts empty and textChanged comes only with a change, so the button has to be
    // hidden here once.
    m_clearFilter->hide();
    inner->addWidget(m_clearFilter);
    filterMargins->addWidget(box);
    column->addWidget(filterRow);
    // textChanged also comes for changes made in code, so the clear button needs no handling of
    // its own: clear() empties the field, which hides the button and resets the model's query
    // through this same path.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearFilter->setVisible(!text.isEmpty());
        m_model->setQuery(text);
    });
    connect(m_clearFilter, &QToolButton::clicked, m_filter, &QLineEdit::clear);

    // Projects this build could not read stay in the file; the first sidebar says which, once.
    if (const QString kept = m_store.takeKeptNotice(); !kept.isEmpty()) {
        auto* notice = new QLabel(kept, projects);
        notice->setObjectName(QStringLiteral("keptProjectsNotice"));
        notice->setWordWrap(true);
        notice->setFont(captionFont());
        notice->setContentsMargins(12, 0, 12, 6);
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(notice);
    }

    m_listArea = new QWidget(projects);
    // The list and the hint share cell (0, 0), which lays the hint over the list.
    // refreshPlaceholder() casts this layout to QGridLayout without a check, so it must stay a
    // grid.
    auto* stack = new QGridLayout(m_listArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_list = new SidebarList(*m_model, m_listArea);
    stack->addWidget(m_list, 0, 0);
    column->addWidget(m_listArea, 1);

    // Agents' builds and tests of every project, under the list while there are any.
    m_builds = new BuildJobsPanel(BuildJobs::shared(), AgentResourceMonitor::shared(), m_settings, projects);
    // The panel only reports which job was picked; opening it is left to the model.
    m_builds->setOpenAction([this](const Project& project, const BuildJob& job) { m_model->openBuildJob(project, job); });
    column->addWidget(m_builds);
    return projects;
}

QWidget* SidebarView::makeBottomBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    m_addProject = new SidebarBarButton(QStringLiteral("plus"), QStringLiteral("Add Project"), bar);
    // The shortcut is only named here, not bound. NativeText writes it the platform's way.
    m_addProject->setToolTip(QStringLiteral("Link a folder on disk (%1)")
                                 .arg(QKeySequence(QKeySequence::New).toString(QKeySequence::NativeText)));
    connect(m_addProject, &QAbstractButton::clicked, m_model, &SidebarModel::addProject);
    // With this policy Qt sends customContextMenuRequested for a right click, which opens the menu
    // below; a plain click still adds a local project.
    m_addProject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_addProject, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // exec() returns only when the menu has closed, so the menu can live on the stack. The
        // position arrives in the button's coordinates and has to be mapped to the screen.
        QMenu menu(this);
        menu.addAction(QStringLiteral("Add Remote Project…"), m_model, &SidebarModel::addRemoteProject);
        menu.exec(m_addProject->mapToGlobal(at));
    });
    m_newArea = new SidebarBarButton(QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("New Area"), bar);
    m_newArea->setToolTip(QStringLiteral("New area (%1)")
                              .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A).toString(QKeySequence::NativeText)));
    connect(m_newArea, &QAbstractButton::clicked, m_model, &SidebarModel::newArea);
    row->addWidget(m_addProject);
    row->addWidget(m_newArea);
    row->addStretch(1);
    return bar;
}

QWidget* SidebarView::makeAccountRow()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rule = new QHBoxLayout;
    rule->setContentsMargins(10, 0, 10, 0);
    rule->addWidget(new PanelDivider(0.1, area));
    column->addLayout(rule);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    auto* frame = new QWidget(area);
    // The fixed frame gives the row its place for the account button whether or not the statistics
    // show.
    frame->setFixedSize(30, 38);
    auto* centred = new QVBoxLayout(frame);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(new AccountMenuButton(GoogleAccount::shared(), 24, frame), 0, Qt::AlignCenter);
    row->addWidget(frame);
    // The machine's statistics as chips across the rest of the row.
    m_stats = new RailStats(SystemMonitor::shared(), true, area);
    auto* stats = new QHBoxLayout;
    stats->setContentsMargins(2, 6, 10, 6);
    stats->addWidget(m_stats);
    row->addLayout(stats, 1);
    // With the statistics hidden their layout counts as empty and takes no room. This spacer then
    // fills the row and keeps the account button at the left.
    row->addStretch(0);
    column->addLayout(row);
    m_stats->setVisible(m_settings.showRailStats());
    return area;
}

// Runs for every store, terminal and model change, so it takes everything afresh from the store
// and the model instead of tracking what changed.
void SidebarView::refresh()
{
    m_list->rebuild();
    // The general project is held apart from the list in the store, so it is put in front to have
    // its builds shown too.
    std::vector<Project> projects {m_store.general()};
    projects.insert(projects.end(), m_store.projects().begin(), m_store.projects().end());
    m_builds->setProjects(std::move(projects));
    const bool canChange = m_model->canChangeProjects();
    m_addProject->setEnabled(canChange);
    m_newArea->setEnabled(canChange);
    // Not forced: a hint whose kind and text are unchanged stays as it is.
    refreshPlaceholder(false);
}

// Turns the model's placeholder kind into a key that includes the text shown, and remakes the hint
// only when the key differs. Filtering for "abc" without a match gives "search:abc"; typing on to
// "abcd" gives a new key and so a new hint. The prefixes keep a failure text and a query of the
// same wording apart. With force the hint is remade even for an equal key.
void SidebarView::refreshPlaceholder(bool force)
{
    const SidebarPlaceholder kind = m_model->placeholder();
    QString key;
    switch (kind) {
    case SidebarPlaceholder::none: break;
    case SidebarPlaceholder::unreadableStore: key = QStringLiteral("unreadable:") + m_store.loadFailure().value_or(QString()); break;
    case SidebarPlaceholder::emptySidebar: key = QStringLiteral("empty"); break;
    case SidebarPlaceholder::noResults: key = QStringLiteral("search:") + m_model->query(); break;
    }
    if (key == m_placeholderKey && !force)
        return;
    m_placeholderKey = key;
    // Deleting a widget also takes it out of its layout, and deleting null does nothing, so no
    // check is needed for the first hint.
    delete m_placeholderView;
    m_placeholderView = nullptr;
    switch (kind) {
    case SidebarPlaceholder::none: return;
    case SidebarPlaceholder::unreadableStore:
        m_placeholderView = new UnreadableStoreHint(m_store.loadFailure().value_or(QString()),
                                                    m_store.loadFailureMayBeNewer(), m_listArea);
        break;
    case SidebarPlaceholder::emptySidebar: m_placeholderView = new EmptySidebarHint(m_listArea); break;
    case SidebarPlaceholder::noResults: m_placeholderView = new NoResultsHint(m_model->query(), m_listArea); break;
    }
    // The kind "none" has returned above, so a hint exists here. It covers part of the list, and
    // clicks must pass through it to the list below.
    m_placeholderView->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QGridLayout*>(m_listArea->layout())->addWidget(m_placeholderView, 0, 0, Qt::AlignCenter);
    m_placeholderView->show();
}

// Deletes the column of the previous section and builds the one for the current setting, even if
// the section is the same; that is how a changed browser tint gets in. The project column is only
// switched to, never rebuilt, so its filter text outlasts a visit to another section.
void SidebarView::refreshSection()
{
    // Takes the widget out of the stacked layout too, which may then pick a page itself; each
    // branch below therefore sets the current widget explicitly.
    delete m_otherSection;
    m_otherSection = nullptr;
    // Anything but a section with a column of its own ("work", or a name the app does not know) shows the projects.
    const std::optional<AppSection> section = AppSection::fromRawValue(m_settings.appSectionName());
    // Stays empty when the section is no web app, or when the store has no app for its ID. The
    // last branch then shows the projects.
    const std::optional<WebApp> app =
        section && section->kind == AppSection::Kind::app ? WebAppStore::shared().app(section->appID) : std::nullopt;
    // An empty optional compares unequal to any section, so an unknown name makes all three flags
    // false.
    const bool browser = section == AppSection::browser();
    const bool storage = section == AppSection::storage();
    const bool canvas = section == AppSection::brisenta();
    // Tests the sections in the same order as the branches below, so the note names the column
    // that is really built.
    Diagnostics::note(QStringLiteral("sidebarColumn"),
        storage            ? QStringLiteral("storage agent")
        : canvas           ? QStringLiteral("canvas")
        : app || browser   ? QStringLiteral("pane chat")
                           : QStringLiteral("projects"));
    if (storage) {
        // The storage agent's chat column beside the section.
        auto* chat = new StorageAgentView(StorageAgentSession::shared());
        m_otherSection = chat;
        m_mainColumn->addWidget(chat);
        m_mainColumn->setCurrentWidget(chat);
    } else if (canvas) {
        auto* canvasColumn = new BrisentaSidebar(BrisentaWorkspace::shared(), BrisentaProjects::shared(),
                                                 BrisentaCloud::shared(), BrisentaDesignTerminals::shared(), m_settings);
        m_otherSection = canvasColumn;
        m_mainColumn->addWidget(canvasColumn);
        m_mainColumn->setCurrentWidget(canvasColumn);
    } else if (app || browser) {
        // The section's pane chat: a pinned web app's in its own tint, the
        // browser's in the tint of the profile being browsed with.
        const TintColor tint = browser ? BrowserProfiles::shared().current().tint : app->tint;
        // Both ways into this branch need a known section, so it can be dereferenced. The app's
        // tint is read only when the section is not the browser, and then the app is set.
        auto* chat = new AgentChatView(AgentChat::chat(AgentChat::Context::pane(*section)), tint);
        m_otherSection = chat;
        m_mainColumn->addWidget(chat);
        m_mainColumn->setCurrentWidget(chat);
    } else {
        m_mainColumn->setCurrentWidget(m_projectColumn);
    }
    // The header names what the column lists: a side chat is no list of projects.
    m_title->setText(storage || app || browser ? QStringLiteral("Chat") : QStringLiteral("Projects"));
    // The bottom bar belongs to the projects.
    m_bottomBar->setVisible(!browser && !app && !storage && !canvas);
}

// Derives from the pending state which dialog should be open, and opens, replaces or closes to
// match. If several are pending, the removal question wins, then a project rename, an area rename
// and last the New Area sheet. The key holds the ID, so moving from renaming one project to
// another replaces the sheet.
void SidebarView::presentSheet()
{
    QString key;
    if (const auto& project = m_model->pendingRemoval())
        key = QStringLiteral("remove-") + uuidText(project->id);
    else if (const auto& project = m_model->renamingProject())
        key = QStringLiteral("renameProject-") + uuidText(project->id);
    else if (const auto& area = m_model->renamingArea())
        key = QStringLiteral("renameArea-") + uuidText(area->id);
    else if (m_store.isPresentingNewArea())
        key = QStringLiteral("newArea");
    // Nothing to do if the wanted dialog is there, or if none is wanted and none was. An equal key
    // whose dialog has been deleted goes on and opens it again.
    if (key == m_sheetKey && (m_sheet || key.isEmpty()))
        return;
    m_sheetKey = key;
    if (m_sheet) {
        // Closing a dialog rejects it. Without this, closing the removal question or the New Area
        // sheet from code would run their handlers as if the person had cancelled.
        m_sheet->disconnect(this);
        m_sheet->close();
        // Deleted later because this can run inside a signal of that very dialog: its answer
        // changes the pending state, which leads back here.
        m_sheet->deleteLater();
    }
    if (key.isEmpty())
        return;

    SidebarModel* model = m_model;
    if (const auto& project = model->pendingRemoval()) {
        // There may be no question for the project; the box then opens with empty texts.
        const auto question = model->removalQuestion(*project);
        auto* box = new QMessageBox(QMessageBox::Warning, question ? question->message : QString(),
                                    question ? question->message : QString(), QMessageBox::NoButton, this);
        box->setInformativeText(question ? question->informativeText : QString());
        QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        box->addButton(QMessageBox::Cancel);
        markDestructiveButtons(box);
        // finished comes however the box is closed, so Escape counts as a cancel as well. The
        // clicked button is compared because the result code does not tell custom buttons apart.
        connect(box, &QMessageBox::finished, this, [box, remove, model] {
            if (box->clickedButton() == remove)
                model->confirmRemoval();
            else
                model->cancelRemoval();
        });
        showSheet(box);
        return;
    }

    RenameSheet* sheet = nullptr;
    if (model->renamingProject() || model->renamingArea()) {
        // Fixed now and captured by value, so the name is saved as the kind the sheet was opened
        // for, whatever the model holds by then.
        const bool project = model->renamingProject().has_value();
        sheet = new RenameSheet(project ? QStringLiteral("Rename Project") : QStringLiteral("Rename Area"),
                                model->renameText,
                                [model, project](const QString& name) {
                                    if (project)
                                        model->saveProjectRename(name);
                                    else
                                        model->saveAreaRename(name);
                                },
                                this);
        // The sheet starts from renameText and writes each edit back to it, so the model holds the
        // draft while the sheet is open.
        connect(sheet, &RenameSheet::textEdited, this, [model](const QString& text) { model->renameText = text; });
        connect(sheet, &QDialog::rejected, model, &SidebarModel::endRename);
    } else {
        // Only the New Area case is left: an empty key and the removal question have returned, and
        // the renames were taken above.
        sheet = new RenameSheet(QStringLiteral("New Area"), model->newAreaName,
                                [model](const QString& name) { model->saveNewArea(name); }, this);
        connect(sheet, &RenameSheet::textEdited, this, [model](const QString& text) { model->newAreaName = text; });
        connect(sheet, &QDialog::rejected, this, [this] { m_store.setPresentingNewArea(false); });
    }
    showSheet(sheet);
}

void SidebarView::showSheet(QDialog* sheet)
{
    // Remembered before opening, so that a call of presentSheet() during open() finds the dialog.
    // open() does not wait for an answer, which is why results arrive through the connections made
    // beforehand.
    m_sheet = sheet;
    sheet->open();
}

void SidebarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Looked up from the palette at each paint, so a switch between light and dark needs no stored
    // colour to be updated.
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// The rebuild is forced because a change of colours leaves the placeholder key the same. A palette
// change can come before the list exists, hence the check of m_list.
void SidebarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The hints take their colours when made, from the list area, which has
    // the new palette only once this change has reached the children.
    if (event->type() == QEvent::PaletteChange && m_list)
        QMetaObject::invokeMethod(this, [this] { refreshPlaceholder(true); }, Qt::QueuedConnection);
}

// Runs each time the sidebar comes into view, bringing the active sessions and the folder checks
// up to date. Remote projects are left out because their paths are not on this machine's disk.
void SidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->refreshActiveSessions();
    QStringList folders;
    for (const Project& project : m_store.projects())
        if (!project.isRemote())
            folders << project.path;
    FolderExistence::shared().refresh(folders);
}

} // namespace mirovanti
