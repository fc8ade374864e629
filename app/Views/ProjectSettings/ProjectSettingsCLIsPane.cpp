/*
 * Builds the page for a project's command-line tools and keeps it in step with the model. The
 * constructor lays out the fixed parts once; after that, each change signal from the model runs
 * refresh(), which updates the warning and the error, rebuilds the rows if their inputs differ,
 * and opens or closes the dialogs. Buttons and dialogs change nothing here directly: their
 * handlers write to the model, and the page follows through that signal. The first show also asks
 * the model to settle.
 */
#include "app/Views/ProjectSettings/ProjectSettingsCLIsPane.h"

#include "core/CLI/CLICatalog.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/ServiceLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ProjectSettings/ProjectCLISignInSheet.h"
#include "app/Views/ProjectSettings/ProjectCLITokenSignInSheet.h"
#include "app/Views/ProjectSettings/ProjectSettingsCLIsCatalog.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Marks the outdated-host warning, the kept-tools notice and, while the host is too old, the
// status line of each row.
const QColor kPaneOrange(255, 149, 0);
// Stands in for the isolation note under the row of a custom tool.
const QString kCustomNote =
    QStringLiteral("Custom CLI: only its config folder is isolated; inherited credentials are not removed.");

// The lock and the explanation, on a faint accent box.
class CLIScopeBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the 1-wide pen on pixel centres. In a box 100 wide the path
        // runs from 0.5 to 99.5, so the stroke covers 0 to 100 and is not cut off at the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QColor fill = Brand::accent;
        fill.setAlphaF(0.06);
        QColor border = Brand::accent;
        border.setAlphaF(0.20);
        painter.fillPath(box, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(box);
    }
};

QLabel* cliSectionHeader(const QString& text)
{
    QLabel* label = settingsLabel(text, 11.5, QFont::Medium, true);
    label->setContentsMargins(4, 0, 0, 0);
    return label;
}

// The column is filled through layout(), which callers use to add the header and then the content
// under it.
QWidget* cliSection(QWidget* parent = nullptr)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return box;
}

// The words joined with spaces, for display: "a" and "b c" read as "a b c". An id outside the
// catalog and an entry without an install command both give an empty string, which makeActions()
// takes as a reason to leave out the Install button.
QString cliInstallCommand(const QString& id)
{
    const CLICatalogEntry* entry = CLICatalog::entry(id);
    return entry && entry->installCommand ? entry->installCommand->join(QLatin1Char(' ')) : QString();
}

// The custom definition comes first, then the catalog, then the bare id, so a record whose catalog
// entry is not found still has something to show in its chip. displayName() falls back in the same
// order.
QString cliRecordCommand(const ProjectCLIRecord& record)
{
    if (record.custom)
        return record.custom->command;
    if (const CLICatalogEntry* entry = CLICatalog::entry(record.id))
        return entry->command;
    return record.id;
}

} // namespace

// An id the catalog does not know also gives an empty slug; makeRow() passes the display name to
// the logo beside it.
QString cliIcon(const ProjectCLIRecord& record)
{
    if (record.custom)
        return {};
    const CLICatalogEntry* entry = CLICatalog::entry(record.id);
    return entry ? entry->icon : QString();
}

ProjectSettingsCLIsPane::ProjectSettingsCLIsPane(std::unique_ptr<ProjectSettingsCLIsModel> model, QWidget* parent)
    : SettingsForm(parent)
    , m_model(std::move(model))
{
    useProjectCLITerminals(*m_model);
    addSection(makeScope());

    m_hostWarning = settingsLabel(QStringLiteral("⚠ This server's hostd needs an update for project CLIs."), 12,
                                  QFont::Normal, false);
    m_hostWarning->setStyleSheet(QStringLiteral("color: %1;").arg(kPaneOrange.name()));
    m_hostWarning->setWordWrap(true);
    addSection(m_hostWarning);

    // Plain text, so a message that happens to contain angle brackets is shown as written instead
    // of being read as markup.
    m_error = projectSettingsPlainLabel({}, 12, QFont::Normal, false);
    m_error->setStyleSheet(QStringLiteral("color: #dc3545;"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addSection(m_error);

    QWidget* tools = cliSection();
    tools->layout()->addWidget(cliSectionHeader(QStringLiteral("This project's CLIs")));
    // Read once while the page is built; refresh() does not touch this notice, so it stays as it
    // was for the life of the pane.
    if (const QString kept = m_model->project().keptCLIs.notice(QStringLiteral("tool"), QStringLiteral("tools"),
                                                                 QStringLiteral("projects.json"));
        !kept.isEmpty()) {
        QLabel* notice = settingsLabel(kept, 12, QFont::Normal, false);
        notice->setObjectName(QStringLiteral("keptToolsNotice"));
        notice->setStyleSheet(QStringLiteral("color: %1;").arg(kPaneOrange.name()));
        notice->setWordWrap(true);
        tools->layout()->addWidget(notice);
    }
    auto* card = new SettingsCard;
    // The rows have a widget and layout of their own, so a rebuild can empty that layout
    // completely and leave the card, header and caption in place.
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    card->addWidget(m_list);
    tools->layout()->addWidget(card);
    tools->layout()->addWidget(settingsCaption(
        QStringLiteral("Sessions in this project find these on PATH, signed in as the account shown. Turn off Agents "
                       "to keep a CLI for your own terminal only.")));
    addSection(tools);

    QWidget* adding = cliSection();
    adding->layout()->addWidget(cliSectionHeader(QStringLiteral("Add a CLI")));
    auto* addCard = new SettingsCard;
    m_catalog = new ProjectSettingsCLIsCatalog(*m_model);
    addCard->addWidget(m_catalog);
    adding->layout()->addWidget(addCard);
    addSection(adding);

    connect(m_model.get(), &ProjectSettingsCLIsModel::changed, this, [this] { refresh(); });
    // Must come after the warning, the error label, the list layout and the catalog exist, because
    // refresh() uses all four without a null check.
    refresh();
}

ProjectSettingsCLIsPane::~ProjectSettingsCLIsPane()
{
    // The sheets watch the model, which goes with the pane.
    delete m_signInSheet;
    // Each of these pointers is null once its dialog has deleted itself, and deleting null does
    // nothing. The body of the destructor runs before the members are destroyed, so the dialogs go
    // while the model is still alive.
    delete m_tokenSheet;
    delete m_installAlert;
}

// Null while no sheet is open. Defined here because turning the QPointer into a raw pointer needs
// the complete class, which the header only declares; the same goes for the next two accessors.
ProjectCLISignInSheet* ProjectSettingsCLIsPane::signInSheet() const
{
    return m_signInSheet;
}

ProjectCLITokenSignInSheet* ProjectSettingsCLIsPane::tokenSheet() const
{
    return m_tokenSheet;
}

QMessageBox* ProjectSettingsCLIsPane::installAlert() const
{
    return m_installAlert;
}

QWidget* ProjectSettingsCLIsPane::makeScope()
{
    auto* box = new CLIScopeBox;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* lock = new SymbolView(QStringLiteral("lock"), 18);
    lock->setTint(Brand::accent);
    row->addWidget(lock, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(settingsLabel(QStringLiteral("Project scope"), 13, QFont::DemiBold, false));
    // The project name is inserted as plain text, and as it was when the page was built; a later
    // refresh() does not rewrite it.
    m_scopeText = projectSettingsPlainLabel(
        QStringLiteral("Each CLI here gets its own login for ") + m_model->project().name
            + QStringLiteral(". Credentials stay outside the repo, in separate config folders or secure storage. "
                             "Your global login stays as it is."),
        12, QFont::Normal, true);
    m_scopeText->setWordWrap(true);
    texts->addWidget(m_scopeText);
    row->addLayout(texts, 1);
    return box;
}

// A local project is never too old, whatever the set holds. The answer shows the warning and
// disables the catalog, the row actions and the removal question.
bool ProjectSettingsCLIsPane::hostTooOld() const
{
    const Project& project = m_model->project();
    return project.isRemote() && m_model->clis().hostNeedsUpdate().contains(project.id);
}

QString ProjectSettingsCLIsPane::displayName(const ProjectCLIRecord& record) const
{
    if (record.custom)
        return record.custom->name;
    if (const CLICatalogEntry* entry = CLICatalog::entry(record.id))
        return entry->name;
    return record.id;
}

// For an id without an install command the text would end at the blank line, so callers need an id
// that has one. makeActions() offers Install only in that case.
QString ProjectSettingsCLIsPane::installMessage(const QString& id) const
{
    return QStringLiteral("Run this command on ")
         + (m_model->project().isRemote() ? QStringLiteral("this server") : QStringLiteral("this computer"))
         + QStringLiteral("?\n\n") + cliInstallCommand(id);
}

void ProjectSettingsCLIsPane::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    if (m_appeared)
        return;
    // Set before the call, so a show event that arrives during settle() returns early. Hiding the
    // page and showing it again does not settle a second time.
    m_appeared = true;
    m_model->settle();
}

void ProjectSettingsCLIsPane::changeEvent(QEvent* event)
{
    SettingsForm::changeEvent(event);
    // The rows' secondary tints follow the appearance.
    if (event->type() == QEvent::PaletteChange && m_listLayout) {
        // The palette is not part of the shape, so without this rebuildRows() would find nothing
        // changed and keep the old colours. A built shape holds at least its separators and thus
        // never equals an empty string.
        m_rowsShape.clear();
        rebuildRows();
    }
}

// Runs on each model change, however small, so each step here has to be cheap or harmless to
// repeat. rebuildRows() compares a shape first, and syncSheets() acts only where a dialog and the
// model disagree.
void ProjectSettingsCLIsPane::refresh()
{
    const bool tooOld = hostTooOld();
    m_hostWarning->setVisible(tooOld);
    const QString serviceError = m_model->clis().errors().value(m_model->project().id);
    // The pane model's own error wins; the service's error for this project shows only while the
    // model has none.
    const QString error = m_model->error().value_or(serviceError);
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_catalog->setEnabled(!tooOld);
    rebuildRows();
    syncSheets();
}

void ProjectSettingsCLIsPane::rebuildRows()
{
    // The records are read afresh from the service rather than from the model's project. A project
    // the service does not return is treated as having no tools.
    const std::optional<Project> current = m_model->clis().project(m_model->project().id);
    const std::vector<ProjectCLIRecord> records = current ? current->clis : std::vector<ProjectCLIRecord>();
    const bool tooOld = hostTooOld();
    const ProjectCLISignIn* flow = m_model->signIn();
    // The shape is a text of what the rows depend on; while it stays equal, the existing widgets
    // are kept along with their focus and hover. Anything new that makeRow() or makeActions()
    // reads must be added here, or a change to it will not reach the screen.
    QStringList shape {QString::number(tooOld), m_model->installing().value_or(QString()),
                       m_model->removal().value_or(QString()),
                       flow ? flow->id().toString() : QString()};
    // The record's JSON covers stored settings such as the Agents switch; the status text, the
    // status and whether an install is possible are added because they can change while the record
    // stays the same.
    for (const ProjectCLIRecord& record : records)
        shape << QString::fromUtf8(dumpJson(record.toJson())) + m_model->statusText(record)
                     + QString::fromUtf8(dumpJson(m_model->status(record.id).toJson()))
                     + QString::number(m_model->clis().canInstall(record.id, m_model->project().id));
    // The separator keeps neighbouring parts apart. Installing "ab" with no removal and removing
    // "ab" with no install would both join to "0ab" without it; with it the text sits in a
    // different place.
    const QString joined = shape.join(QChar(0x1e));
    if (joined == m_rowsShape)
        return;
    m_rowsShape = joined;
    // A rebuild can start from a click on a button inside one of these rows, so the old widgets
    // are hidden now and deleted later, once that click has been handled.
    clearProjectSettingsLayout(m_listLayout);
    // Cleared together with the layout, so row() cannot return a widget that is waiting to be
    // deleted.
    m_rows.clear();
    QStringList ids;
    for (const ProjectCLIRecord& record : records)
        ids << record.id;
    Diagnostics::note(QStringLiteral("cliPane"), records.empty() ? QStringLiteral("No CLIs for this project yet")
                                                                 : QStringLiteral("list: ") + ids.join(QStringLiteral(", ")));
    // The placeholder is not entered in m_rows, so row() gives null for any id while the list is
    // empty.
    if (records.empty()) {
        auto* empty = new QWidget;
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(16, 22, 16, 22);
        layout->setSpacing(6);
        layout->addWidget(new ProjectSettingsTile(QStringLiteral("terminal"),
                                                  labelColor(LabelLevel::secondary, palette())),
                          0, Qt::AlignHCenter);
        QLabel* title = settingsLabel(QStringLiteral("No CLIs for this project yet"), 13, QFont::Medium, false);
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title);
        QLabel* detail = settingsLabel(QStringLiteral("Pick GitHub, Vercel or any tool with its own login below."), 12,
                                       QFont::Normal, true);
        detail->setAlignment(Qt::AlignHCenter);
        detail->setWordWrap(true);
        layout->addWidget(detail);
        m_listLayout->addWidget(empty);
        return;
    }
    for (size_t index = 0; index < records.size(); ++index) {
        QWidget* row = makeRow(records[index], tooOld);
        m_rows.insert(records[index].id, row);
        m_listLayout->addWidget(row);
        // Dividers go between rows only: three tools get two, a single tool none.
        if (index + 1 < records.size()) {
            auto* divider = new SettingsLine(Qt::Horizontal, 0.08);
            divider->setObjectName(QStringLiteral("cliDivider"));
            m_listLayout->addWidget(divider);
        }
    }
}

// Stacks the main line first, then whichever of these apply: the note, the running install, the
// sign-in in progress and the removal question. The row is never updated in place; a change in
// state makes rebuildRows() build a new one.
QWidget* ProjectSettingsCLIsPane::makeRow(const ProjectCLIRecord& record, bool tooOld)
{
    const QString name = displayName(record);
    auto* row = new QWidget;
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(16, 12, 14, 12);
    rows->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new ServiceLogo(cliIcon(record), name, 36), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(projectSettingsPlainLabel(name, 13, QFont::Medium, false));
    title->addWidget(new ProjectSettingsChip(cliRecordCommand(record), QString(),
                                             labelColor(LabelLevel::secondary, palette())));
    title->addStretch(1);
    texts->addLayout(title);
    const ProjectCLIStatus status = m_model->status(record.id);
    // An outdated host takes precedence, so a signed-in tool on such a host shows orange and not
    // the accent colour.
    const QColor colour = tooOld ? kPaneOrange
                        : std::holds_alternative<ProjectCLIStatus::SignedIn>(status.value)
                            ? Brand::accent
                            : labelColor(LabelLevel::secondary, palette());
    auto* statusLine = new ProjectSettingsStatusText(m_model->statusText(record), colour);
    if (const QString warning = m_model->statusWarning(record); !warning.isEmpty())
        statusLine->setToolTip(plainTooltip(warning));
    texts->addWidget(statusLine);
    line->addLayout(texts, 1);
    QWidget* actions = makeActions(record);
    actions->setEnabled(!tooOld);
    line->addWidget(actions, 0, Qt::AlignVCenter);
    rows->addLayout(line);

    // The logo's 36 plus the line's spacing of 12 gives 48, which lines the extra parts up with
    // the tool's name. It has to change with either of those two.
    const int indent = 36 + 12;
    // A custom tool gets the fixed note; for the others the note comes from their isolation and
    // may be absent, in which case no label is added.
    const std::optional<QString> note = record.custom ? std::optional(kCustomNote) : record.isolation().note;
    if (note) {
        QLabel* label = projectSettingsPlainLabel(*note, 11, QFont::Normal, true);
        label->setWordWrap(true);
        label->setContentsMargins(indent, 0, 0, 0);
        rows->addWidget(label);
    }
    // An optional without a value equals no id, so this is false for each row when nothing is
    // being installed. The same holds for the removal below.
    if (m_model->installing() == record.id) {
        auto* progress = new QWidget;
        auto* layout = new QHBoxLayout(progress);
        layout->setContentsMargins(indent, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new SignInSpinner);
        QLabel* command = projectSettingsPlainLabel(cliInstallCommand(record.id), 11, QFont::Normal, true);
        command->setFont(monospacedFont(11));
        layout->addWidget(command, 1);
        rows->addWidget(progress);
    }
    if (ProjectCLISignIn* flow = m_model->signIn(); flow && flow->cliID() == record.id) {
        // The panel is given this flow by reference. The flow's id is part of the shape, so a
        // different flow brings a new row with a new panel.
        auto* panel = new ProjectCLIWaitingPanel(*flow, [this] {
            m_model->endSignIn();
            m_model->settle();
        });
        auto* inset = new QWidget;
        auto* layout = new QHBoxLayout(inset);
        layout->setContentsMargins(indent, 0, 4, 0);
        layout->addWidget(panel);
        rows->addWidget(inset);
    }
    if (m_model->removal() == record.id) {
        const QString message = QStringLiteral("Remove ") + name + QStringLiteral(" from ") + m_model->project().name
                              + QStringLiteral("?\nSigns out here and deletes this project's ") + name
                              + QStringLiteral(" login. Your own global login is not touched.");
        // Keep only clears the pending removal, while Remove carries it out. Both go through the
        // model, and the question leaves the page when the row is next rebuilt without it.
        QWidget* confirm = projectSettingsConfirmRow(
            message, [this] { m_model->setRemoval(std::nullopt); }, [this] { m_model->confirmRemoval(); });
        // The shared confirm row leaves its label unwrapped, which is too wide for this longer
        // message.
        for (QLabel* label : confirm->findChildren<QLabel*>())
            label->setWordWrap(true);
        confirm->setEnabled(!tooOld);
        rows->addWidget(confirm);
    }
    return row;
}

// While this tool is being installed or signed in the widget stays empty, so it cannot be removed
// or started again halfway. Otherwise the status picks the buttons, and Remove is added in each
// case.
QWidget* ProjectSettingsCLIsPane::makeActions(const ProjectCLIRecord& record)
{
    auto* actions = new QWidget;
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const ProjectCLISignIn* flow = m_model->signIn();
    if (m_model->installing() == record.id || (flow && flow->cliID() == record.id))
        return actions;
    const QString name = displayName(record);
    const QString id = record.id;
    const ProjectCLIStatus status = m_model->status(id);
    // Captures by reference, which holds because it is called only within this function. The click
    // handler inside copies the record instead, since it runs after the list that the reference
    // points into is gone.
    const auto signInButton = [&] {
        auto* button = new ProjectSettingsPillButton(QStringLiteral("Sign in…"), QString(), Brand::accent);
        connect(button, &QAbstractButton::clicked, this, [this, record] { m_model->startSignIn(record); });
        layout->addWidget(button);
    };
    if (std::holds_alternative<ProjectCLIStatus::SignedIn>(status.value)) {
        layout->addWidget(settingsLabel(QStringLiteral("Agents"), 11.5, QFont::Normal, true));
        auto* toggle = new SwitchButton(QStringLiteral("Agents for ") + name);
        // Set before the signal is connected, so showing the stored value does not write it back
        // to the model.
        toggle->setChecked(record.agents);
        connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) { m_model->setAgents(on, id); });
        layout->addWidget(toggle);
        auto* signOut = new ProjectSettingsPillButton(QStringLiteral("Sign out"));
        connect(signOut, &QAbstractButton::clicked, this, [this, id] { m_model->signOut(id); });
        layout->addWidget(signOut);
    } else if (std::holds_alternative<ProjectCLIStatus::NotInstalled>(status.value)) {
        // Needs both a command to run and the service's consent for this project. If either is
        // missing, a tool that is not installed has only its Remove button.
        if (!cliInstallCommand(id).isEmpty() && m_model->clis().canInstall(id, m_model->project().id)) {
            auto* install = new ProjectSettingsPillButton(QStringLiteral("Install"));
            // This only raises the question; syncSheets() then opens the dialog, and the install
            // starts from its answer.
            connect(install, &QAbstractButton::clicked, this, [this, id] { m_model->setInstallConfirmation(id); });
            layout->addWidget(install);
        }
    } else if (std::holds_alternative<ProjectCLIStatus::SignedOut>(status.value)) {
        signInButton();
    } else if (std::holds_alternative<ProjectCLIStatus::Unknown>(status.value) && record.custom) {
        // A custom tool can be signed in to even when its status is unknown. A catalog tool in
        // that state gets only Remove.
        signInButton();
    }
    auto* remove = new ProjectSettingsIconButton(QStringLiteral("trash"), QStringLiteral("Remove ") + name);
    // Nothing is deleted yet: this marks the tool, and makeRow() then shows the question with the
    // button that confirms it.
    connect(remove, &QAbstractButton::clicked, this, [this, id] { m_model->setRemoval(id); });
    layout->addWidget(remove);
    return actions;
}

// Brings three dialogs in line with the model, each in the same way: close the one whose state has
// gone, then open one if there is state and no dialog. It may be entered again from a handler that
// changes the model, so the pointers are updated before any such call.
void ProjectSettingsCLIsPane::syncSheets()
{
    QWidget* host = window();
    // The sign-in sheet follows the model's flow.
    ProjectCLISignIn* flow = m_model->signIn();
    // Also true when one flow has replaced another, so the old sheet closes and the next block
    // opens a new one in the same pass.
    if (m_signInSheet && m_signInSheet->flow() != flow) {
        ProjectCLISignInSheet* old = m_signInSheet;
        // Cleared before reject(), because that call runs the finished handler at once; a refresh
        // started from there must not find the sheet that is closing.
        m_signInSheet = nullptr;
        old->reject();
    }
    if (flow && !m_signInSheet) {
        auto* sheet = new ProjectCLISignInSheet(*flow, host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        m_signInSheet = sheet;
        // The flow is held by a QPointer because it may be destroyed before the sheet finishes;
        // the handler then sees null and leaves the model alone.
        connect(sheet, &QDialog::finished, this, [this, sheet, flow = QPointer<ProjectCLISignIn>(flow)] {
            if (m_signInSheet == sheet)
                m_signInSheet = nullptr;
            // True when the user closes the sheet while its flow is still the current one. If the
            // model has already moved on, ending the sign-in here would stop the flow that took
            // its place.
            if (flow && m_model->signIn() == flow) {
                m_model->endSignIn();
                m_model->settle();
            }
        });
        // open() returns at once, unlike exec(), so whatever follows from the sheet belongs in the
        // finished handler.
        sheet->open();
    }

    // The token sheet is open while the model has a tool for it.
    const std::optional<QString>& tokenCLI = m_model->tokenCLI();
    if (!tokenCLI && m_tokenSheet) {
        ProjectCLITokenSignInSheet* old = m_tokenSheet;
        m_tokenSheet = nullptr;
        // The finished handler does not look at the result, so closing from here settles the model
        // just as closing by hand does.
        old->accept();
    }
    if (tokenCLI && !m_tokenSheet) {
        // A copy, because the project it is found in lives only as long as the search. If the tool
        // is no longer in the list, no sheet opens.
        std::optional<ProjectCLIRecord> record;
        if (const std::optional<Project> current = m_model->clis().project(m_model->project().id))
            for (const ProjectCLIRecord& candidate : current->clis)
                if (candidate.id == *tokenCLI)
                    record = candidate;
        if (record) {
            auto* sheet = new ProjectCLITokenSignInSheet(*m_model, *record, host);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            m_tokenSheet = sheet;
            connect(sheet, &QDialog::finished, this, [this, sheet] {
                if (m_tokenSheet == sheet)
                    m_tokenSheet = nullptr;
                // Needed when the user closes the sheet: with the tool still set and no sheet
                // open, the next refresh would open it again.
                m_model->setTokenCLI(std::nullopt);
                m_model->settle();
            });
            sheet->open();
        }
    }

    // The install question.
    const std::optional<QString>& install = m_model->installConfirmation();
    if (!install && m_installAlert) {
        QMessageBox* old = m_installAlert;
        m_installAlert = nullptr;
        old->reject();
    }
    if (install && !m_installAlert) {
        auto* alert = new QMessageBox(QMessageBox::Question, QStringLiteral("Install CLI?"), QStringLiteral("Install CLI?"),
                                      QMessageBox::NoButton, host);
        alert->setTextFormat(Qt::PlainText);
        alert->setInformativeText(installMessage(*install));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->addButton(QMessageBox::Cancel);
        QPushButton* confirm = alert->addButton(QStringLiteral("Install"), QMessageBox::AcceptRole);
        // Return confirms the install, while Escape counts as Cancel.
        alert->setDefaultButton(confirm);
        m_installAlert = alert;
        connect(alert, &QDialog::finished, this, [this, alert, confirm] {
            // Compares the button rather than the result code. When the dialog is closed by the
            // reject() above, no button was clicked, so this is false and nothing is installed.
            const bool confirmed = alert->clickedButton() == confirm;
            if (m_installAlert == alert)
                m_installAlert = nullptr;
            // The pointer is already clear at this point, so a refresh set off by either call sees
            // no open dialog. Without the reset for a declined install, the next refresh would ask
            // again.
            if (confirmed)
                m_model->installConfirmed();
            else
                m_model->setInstallConfirmation(std::nullopt);
        });
        alert->open();
    }
}

} // namespace mirovanti
