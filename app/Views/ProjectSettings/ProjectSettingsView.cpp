/*
 * Builds the settings panel of one project: a sidebar of sections, a header, and below it one page
 * at a time. navigate() and setShowingBrain() change the selection, and showPage() then rebuilds
 * header and page from it. Store changes go to projectChanged(), which rewrites the sidebar's
 * identity in place and rebuilds the page only when pageIdentity() gives a different string. The
 * project is looked up by ID when needed, so code here has to allow for it having gone. Git
 * tracking starts at the first show, and its snapshots update the folder line.
 */
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/Brain/MirovantiBrain.h"

#include "core/Foundation/Json.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsCLIsPane.h"
#include "app/Views/ProjectSettings/ProjectSettingsEngines.h"
#include "app/Views/ProjectSettings/ProjectSettingsGeneral.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"
#include "app/Views/ProjectSettings/ProjectSettingsRemoval.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Used both for the sidebar's fixed width and for the strip paintEvent() shades behind it; the two
// must agree.
constexpr int kProjectSettingsSidebarWidth = 232;

// The sidebar's folder line: one line cut in the middle, the whole of it in the tooltip.
class ProjectSettingsFolderLabel : public QLabel {
public:
    ProjectSettingsFolderLabel()
    {
        setTextFormat(Qt::PlainText);
        setFont(monospacedFont(10.5));
        setForegroundRole(QPalette::PlaceholderText);
        // Ignored keeps a long path from asking the layout for more room than the fixed sidebar
        // has.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setFullText(const QString& text)
    {
        // The whole text is kept apart because text() holds only the cut line, from which a wider
        // label could not be filled again.
        m_full = text;
        setToolTip(plainTooltip(text));
        cut();
    }
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        cut();
    }

private:
    // Runs on new text and on every resize. Cutting in the middle keeps the branch at the start
    // and the nearest folder at the end.
    void cut() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(0, width()))); }

    QString m_full;
};

// A missing account becomes an empty field, so the separators in pageIdentity() still tell which
// engine an ID belongs to.
QString projectSettingsUuidOrEmpty(const std::optional<QUuid>& id)
{
    return id ? uuidText(*id) : QString();
}

} // namespace

// ---- Navigation row --------------------------------------------------------------------------

ProjectSettingsNavigationRow::ProjectSettingsNavigationRow(ProjectSettingsSection section, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
{
    setText(title(section));
    setAccessibleName(title(section));
    // Built from the same name as the title, for example "project-settings.General", so renaming a
    // page in the table changes this too.
    setObjectName(QStringLiteral("project-settings.") + toString(section));
    // A click on the row already selected unchecks it before clicked is sent; navigate() ends in
    // refreshHeader(), which checks it again. The rows are in no button group, so that loop is
    // also what unchecks the others.
    setCheckable(true);
    setFont(systemFont(13));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void ProjectSettingsNavigationRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool danger = m_section == ProjectSettingsSection::danger;
    const QColor tint = danger ? systemColor(TintColor::red, palette()) : Brand::accent;
    if (isChecked()) {
        painter.setPen(QPen(withOpacity(tint, 0.25), 1));
        painter.setBrush(withOpacity(tint, 0.14));
        // The half-pixel inset centres the 1-pixel outline within the outermost pixels, so it is
        // neither clipped nor blurred.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    } else if (hasFocus()) {
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.2), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }
    // The 14-pixel glyph is centred in a 15-pixel column that starts at 10, so it is drawn at x =
    // 10.5. The text starts at 10 + 15 + 10 = 35, and the width less 45 leaves 10 free on the
    // right.
    const int glyph = 14;
    const QColor symbolColor = isChecked() || danger ? tint : labelColor(LabelLevel::secondary, palette());
    painter.drawPixmap(QPointF(10 + (15 - glyph) / 2.0, (height() - glyph) / 2.0),
                       symbolPixmap(symbol(m_section), symbolColor, glyph, devicePixelRatioF()));
    painter.setPen(danger ? tint : labelColor(LabelLevel::primary, palette()));
    painter.drawText(QRect(10 + 15 + 10, 0, width() - 45, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- The view --------------------------------------------------------------------------------

ProjectSettingsView::ProjectSettingsView(const QUuid& projectID, ProjectStore& store, ProjectSettingsSection section,
                                         QWidget* parent)
    : QWidget(parent)
    , m_projectID(projectID)
    , m_store(store)
    , m_section(section)
    , m_git(std::make_unique<GitStatusModel>(std::make_shared<HostGitRunner>(ProjectStore::host(Project {}))))
{
    // The program's accent tints every control of the panel.
    QPalette tinted;
    tinted.setColor(QPalette::Highlight, Brand::accent);
    // Only these two roles are set; the others still come from the parent, so a change of
    // appearance reaches the panel.
    tinted.setColor(QPalette::HighlightedText, QColor(9, 43, 34));
    // This can send a PaletteChange to changeEvent() before the sidebar is built, which is why
    // that method tests m_folder first.
    setPalette(tinted);
    setFont(systemFont(13));
    setFocusPolicy(Qt::ClickFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeSidebar());
    row->addWidget(new SettingsLine(Qt::Vertical, 0.09));

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* header = new QWidget;
    header->setFixedHeight(64);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(28, 0, 16, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addStretch(1);
    m_title = settingsLabel(QString(), 16, QFont::DemiBold, false);
    m_subtitle = settingsLabel(QString(), 11.5, QFont::Normal, true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    headerRow->addLayout(titles, 1);
    m_close = new SettingsModalCloseButton;
    m_close->setAccessibleName(QStringLiteral("Close Project Settings"));
    m_close->setToolTip(QStringLiteral("Close Project Settings"));
    connect(m_close, &QAbstractButton::clicked, this, [id = m_projectID] { ProjectSettingsWindows::shared().close(id); });
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(new SettingsLine(Qt::Horizontal, 0.05));
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content, 1);
    row->addLayout(column, 1);

    // Connected after makeSidebar(), because both slots end up writing to the tile and labels it
    // creates.
    connect(m_git.get(), &GitStatusModel::snapshotChanged, this, &ProjectSettingsView::refreshIdentity);
    connect(&m_store, &ProjectStore::projectsChanged, this, &ProjectSettingsView::projectChanged);
    connect(&m_store, &ProjectStore::generalChanged, this, &ProjectSettingsView::projectChanged);
    refreshIdentity();
    // The General page's field starts from it (taken again when the view appears).
    m_name = project() ? project()->name : QString();
    // Comes last: it needs the header labels, the rows and m_content, and several pages read this
    // view while they are being built.
    showPage();
}

ProjectSettingsView::~ProjectSettingsView() = default;

RemoteEngineSignInSheet* ProjectSettingsView::remoteSignInSheet() const
{
    return m_remoteSignInSheet.data();
}

void ProjectSettingsView::setRemoteSignIn(const std::optional<RemoteEngineSignInTarget>& target)
{
    // The old sheet is disconnected before it is closed, so its finished signal cannot run the
    // handler below and clear the target. An empty target just closes the sheet.
    if (m_remoteSignInSheet) {
        m_remoteSignInSheet->disconnect(this);
        m_remoteSignInSheet->close();
        m_remoteSignInSheet->deleteLater();
    }
    m_remoteSignIn = target;
    if (!target)
        return;
    // The sheet belongs to the window and not to this panel. When it finishes, the handler clears
    // the target and WA_DeleteOnClose deletes the sheet, which empties the QPointer.
    m_remoteSignInSheet = new RemoteEngineSignInSheet(*target, window());
    m_remoteSignInSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_remoteSignInSheet, &QDialog::finished, this, [this] { m_remoteSignIn.reset(); });
    m_remoteSignInSheet->open();
}

// Gives a copy as of this call, empty when the store has no project with the ID; a copy held
// across a store change may be out of date.
std::optional<Project> ProjectSettingsView::project() const { return m_store.project(m_projectID); }

QWidget* ProjectSettingsView::makeSidebar()
{
    auto* sidebar = new QWidget;
    sidebar->setFixedWidth(kProjectSettingsSidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(10, 12, 10, 12);
    column->setSpacing(0);

    m_identity = new QWidget;
    auto* identity = new QHBoxLayout(m_identity);
    identity->setContentsMargins(8, 8, 8, 8 + 12);
    identity->setSpacing(10);
    m_tile = new ProjectSettingsTile(QStringLiteral("folder"), Brand::accent);
    identity->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    m_projectName = projectSettingsPlainLabel(QString(), 13.5, QFont::DemiBold, false);
    lines->addWidget(m_projectName);
    m_folder = new ProjectSettingsFolderLabel;
    lines->addWidget(m_folder);
    identity->addLayout(lines, 1);
    column->addWidget(m_identity);

    // This lambda may capture by reference since it is used only inside this function. The click
    // handler outlives it and so takes the section by value.
    const auto addRow = [&](ProjectSettingsSection section) {
        auto* row = new ProjectSettingsNavigationRow(section);
        connect(row, &QAbstractButton::clicked, this, [this, section] { navigate(section); });
        m_rows[section] = row;
        column->addWidget(row);
    };
    for (ProjectSettingsSection section : {ProjectSettingsSection::general, ProjectSettingsSection::engines,
                                           ProjectSettingsSection::mcp, ProjectSettingsSection::clis})
        addRow(section);
    // The stretch pushes the line and the removal row to the bottom, apart from the ordinary
    // pages.
    column->addStretch(1);
    column->addSpacing(12);
    auto* line = new QWidget;
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(8, 0, 8, 8);
    lineRow->addWidget(new SettingsLine(Qt::Horizontal, 0.09));
    column->addWidget(line);
    addRow(ProjectSettingsSection::danger);
    return sidebar;
}

void ProjectSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as after the panel was hidden, skip appear() and so do not start the Git
    // tracking again.
    if (!std::exchange(m_appeared, true))
        appear();
    // Where each page's row is, for drivers from outside the program, once laid out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto& [section, row] : m_rows)
                Diagnostics::noteControl(QStringLiteral("place.projectSettings.") + toString(section), row);
        },
        Qt::QueuedConnection);
}

void ProjectSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tint's system colour follows the appearance.
    if (event->type() == QEvent::PaletteChange && m_folder)
        refreshIdentity();
}

void ProjectSettingsView::appear()
{
    // Read again because the project may have been renamed or removed between construction and the
    // first show.
    const std::optional<Project> current = project();
    m_name = current ? current->name : QString();
    if (!current) {
        // Closed once the showing that led here has finished.
        QMetaObject::invokeMethod(
            this, [id = m_projectID] { ProjectSettingsWindows::shared().close(id); }, Qt::QueuedConnection);
        return;
    }
    trackGit();
}

void ProjectSettingsView::trackGit()
{
    const std::optional<Project> current = project();
    if (!current)
        return;
    // Without a host ID the project is local and the store supplies the host; with one, only a
    // live connection from the registry will do.
    if (!current->hostID) {
        m_git->track(current->path, std::make_shared<HostGitRunner>(ProjectStore::host(*current)));
        return;
    }
    // A server that is not connected gets no reading: the branch stays "—".
    if (std::shared_ptr<ProjectHost> live = HostRegistry::shared().liveHost(*current->hostID))
        m_git->track(current->path, std::make_shared<HostGitRunner>(live));
}

void ProjectSettingsView::projectChanged()
{
    if (!project()) {
        // Removed here or anywhere else.
        ProjectSettingsWindows::shared().close(m_projectID);
        return;
    }
    // The name, tint and folder line change in place. A rename leaves pageIdentity() as it was, so
    // the open page, with whatever is being typed in it, is kept.
    refreshIdentity();
    // A page built for other accounts or another host starts afresh.
    if (m_shownPage != pageIdentity(*project()))
        showPage();
}

QString ProjectSettingsView::folderLine(const std::optional<QString>& branch, const Project& project,
                                        const QString& home)
{
    // Shows the folder that holds the project, not the project itself. With branch "main", path
    // "/home/al/work/app/" and home "/home/al", the path loses its last slash, the parent is
    // "/home/al/work", and the line ends in "main · ~/work".
    QString path = project.path;
    // The size test keeps a path of "/" from being trimmed to nothing.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/home/app" gives "/home", "/app" gives "/", and a path without a slash has no parent to
    // show.
    QString parent = slash > 0 ? path.left(slash) : slash == 0 ? QStringLiteral("/") : QString();
    // The home folder is this machine's, so remote paths are never shortened with it. A home of
    // "/" fails the size test below, which keeps a parent of "/" from turning into "~".
    QString homePath = home;
    while (homePath.size() > 1 && homePath.endsWith(QLatin1Char('/')))
        homePath.chop(1);
    // A whole leading component: /home/al covers /home/al/work, never /home/alice.
    if (!project.isRemote() && homePath.size() > 1
        && (parent == homePath || parent.startsWith(homePath + QLatin1Char('/'))))
        parent = QLatin1Char('~') + parent.mid(homePath.size());
    return QStringLiteral("\u2387 ") + branch.value_or(QStringLiteral("\u2014")) + QStringLiteral(" \u00b7 ") + parent;
}

QString ProjectSettingsView::folderLine() const
{
    // makeSidebar() always creates m_folder as this class, so the cast holds. text() would give
    // the line as cut to the present width.
    return static_cast<ProjectSettingsFolderLabel*>(m_folder)->fullText();
}

void ProjectSettingsView::refreshIdentity()
{
    const std::optional<Project> current = project();
    m_identity->setVisible(current.has_value());
    if (!current)
        return;
    m_tile->setTint(systemColor(current->tint, palette()));
    m_projectName->setText(current->name);
    // There is no snapshot until Git has been read, and the line then shows a dash for the branch.
    const std::optional<QString> branch =
        m_git->snapshot() ? std::optional(m_git->snapshot()->branch) : std::nullopt;
    static_cast<ProjectSettingsFolderLabel*>(m_folder)->setFullText(folderLine(branch, *current, QDir::homePath()));
}

void ProjectSettingsView::navigate(ProjectSettingsSection section)
{
    // There is no test for the same section: choosing the current row must still leave the Brain,
    // and otherwise it builds the page anew.
    m_section = section;
    m_showingBrain = false;
    showPage();
}

void ProjectSettingsView::setShowingBrain(bool showing)
{
    if (showing == m_showingBrain)
        return;
    // m_section is left alone, so hiding the Brain brings back the page it was opened over.
    m_showingBrain = showing;
    showPage();
}

QString ProjectSettingsView::headerTitle() const { return m_title->text(); }

QString ProjectSettingsView::headerSubtitle() const { return m_subtitle->text(); }

ProjectSettingsNavigationRow* ProjectSettingsView::navigationRow(ProjectSettingsSection section) const
{
    // at() throws for a section without a row; makeSidebar() adds one for every value of the
    // enumeration.
    return m_rows.at(section);
}

void ProjectSettingsView::refreshHeader()
{
    m_title->setText(m_showingBrain ? QStringLiteral("Brain") : title(m_section));
    m_subtitle->setText(m_showingBrain ? QStringLiteral("Project knowledge and instructions") : subtitle(m_section));
    // The selected row stays highlighted while the Brain stands in for its page.
    for (const auto& [section, row] : m_rows)
        row->setChecked(section == m_section);
    // ProjectSettingsOverlay writes "none" under the same key when the settings close, so the note
    // follows what is on screen.
    Diagnostics::note(QStringLiteral("projectSettings"), m_title->text());
}

QString ProjectSettingsView::pageIdentity(const Project& project) const
{
    // Tested first because the Brain covers the page whatever section is selected, and its
    // identity does not depend on accounts or host.
    if (m_showingBrain)
        return QStringLiteral("brain");
    // Equal strings mean the page can stay. The other pages are known by section alone, so a new
    // account or host does not rebuild them from projectChanged().
    if (m_section != ProjectSettingsSection::mcp)
        return toString(m_section);
    // The MCP page is made for one host and one account per engine.
    return toString(m_section) + QLatin1Char(':') + project.hostID.value_or(QString()) + QLatin1Char('/')
         + projectSettingsUuidOrEmpty(project.claudeProfileID) + QLatin1Char('/')
         + projectSettingsUuidOrEmpty(project.codexProfileID) + QLatin1Char('/')
         + projectSettingsUuidOrEmpty(project.geminiProfileID);
}

void ProjectSettingsView::showPage()
{
    refreshHeader();
    if (m_page) {
        // Keys stay with the panel rather than moving on to a field of the next page.
        if (m_page->isAncestorOf(focusWidget()))
            setFocus();
        // The click that led here may still be running inside the old page.
        m_page->hide();
        // Deletion waits for the event loop. Until then the old page is still in the layout, but
        // being hidden it takes no room beside the new one.
        m_page->deleteLater();
        m_page = nullptr;
    }
    const std::optional<Project> current = project();
    // Recorded from the same copy of the project the page is built from, since projectChanged()
    // compares against it to decide on a rebuild.
    m_shownPage = current ? pageIdentity(*current) : QString();
    if (!current)
        return;
    if (m_showingBrain) {
        // Its accounts windows open by identifier; its dismiss goes back to the Engines page.
        m_page = new MirovantiBrain(current->id, [this] { setShowingBrain(false); });
    } else {
        // The MCP and CLIs pages are handed the project as read just now; the other three get this
        // view and can ask it for the current one.
        switch (m_section) {
        case ProjectSettingsSection::general:
            m_page = new ProjectSettingsGeneral(*this);
            break;
        case ProjectSettingsSection::engines:
            m_page = new ProjectSettingsEngines(*this);
            break;
        case ProjectSettingsSection::mcp: m_page = new ProjectSettingsMCP(*current, true, std::nullopt); break;
        case ProjectSettingsSection::clis:
            m_page = new ProjectSettingsCLIsPane(std::make_unique<ProjectSettingsCLIsModel>(*current));
            break;
        case ProjectSettingsSection::danger:
            m_page = new ProjectSettingsRemoval(*this);
            break;
        }
    }
    // The page was built without a parent; adding it to the layout makes it a child of this panel,
    // which then owns it.
    m_content->addWidget(m_page);
}

void ProjectSettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = SettingsModalSurface::panelRadius;
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), radius, radius);
    const ColorScheme scheme = colorScheme(palette());
    painter.fillPath(panel, appSurface(scheme));
    QPainterPath sidebar;
    sidebar.addRect(QRectF(0, 0, kProjectSettingsSidebarWidth, height()));
    // Cutting the strip with the panel's shape rounds its left corners like the panel's and leaves
    // its right edge straight. In the dark scheme the shade is black with an alpha of 0.20 * 255 =
    // 51.
    painter.fillPath(panel.intersected(sidebar), scheme == ColorScheme::dark
                                                     ? QColor(0, 0, 0, int(0.20 * 255))
                                                     : withOpacity(labelColor(LabelLevel::primary, palette()), 0.025));
}

} // namespace mirovanti
