/*
 * Builds the dialog that makes a new design project and runs the creation. Whether the store has a
 * catalog decides two things: which sections the constructor builds, and whether create works
 * through futures or makes the project directly. Both ways end in finish, which hands the project
 * to the callback and closes the dialog, or in fail, which shows the message and leaves the dialog
 * open for another try. The user's choices of folders live in members; refresh and rebuildLinked
 * bring the widgets in line with them, so a handler changes the member first and then calls one of
 * the two.
 */
#include "app/Views/DesignStudio/DesignNewProjectSheet.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/FolderPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/DesignStudio/DesignStepEnd.h"
#include "core/Design/DesignTemplates.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The folder stored under this key is only handed to the folder panel the next time it opens; a
// new sheet still begins with the default location.
const QString lastParentKey = QStringLiteral("designLastProjectParent");

QString withTilde(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the comparison so that a folder which merely begins like the home
    // folder is left alone: with /home/user as home, /home/user/Work becomes ~/Work, but
    // /home/user2/Work stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(12, QFont::Medium));
    return label;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Also used for the destination, which contains typed text; a label left to guess the format
    // could read such text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(10.5));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// One option of a radio choice drawn as a plain button with its circle.
class LocationOption : public QPushButton {
public:
    LocationOption(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
    {
        setFlat(true);
        setFont(systemFont(11.5));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; text-align: left; }"));
    }
    // The button is not checkable and keeps no state of its own, so the sheet calls this on both
    // options whenever the choice may have changed. The icon is drawn for the palette and pixel
    // ratio of this moment and stays so until the next call.
    void setChosen(bool chosen)
    {
        setIcon(QIcon(symbolPixmap(chosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                   chosen ? systemColor(TintColor::pink, palette()) : labelColor(LabelLevel::secondary, palette()), 12,
                                   devicePixelRatioF())));
        // The circle is only a picture, so the selection is also given as text for assistive
        // tools.
        setAccessibleDescription(chosen ? QStringLiteral("Selected") : QString());
    }
};

} // namespace

DesignNewProjectSheet::DesignNewProjectSheet(DesignWorkspace& workspace,
                                             std::function<void(const DesignProject&)> onCreate, Defaults& defaults,
                                             QWidget* parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_onCreate(std::move(onCreate))
    , m_defaults(defaults)
{
    setWindowTitle(QStringLiteral("New Project"));
    setObjectName(QStringLiteral("design-new-project-sheet"));
    setFixedWidth(420);
    // Asked once for the layout; create asks the store again when it chooses its path.
    const bool catalog = workspace.store().catalog().has_value();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto* title = new QWidget(this);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    auto* titleSymbol = new SymbolView(QStringLiteral("square.stack.3d.up"), 16, title);
    titleSymbol->setTint(systemColor(TintColor::pink, palette()));
    titleRow->addWidget(titleSymbol);
    auto* titleText = new QLabel(QStringLiteral("New Project"), title);
    titleText->setFont(systemFont(16, QFont::DemiBold));
    QPalette tinted = titleText->palette();
    tinted.setColor(QPalette::WindowText, systemColor(TintColor::pink, palette()));
    titleText->setPalette(tinted);
    titleRow->addWidget(titleText);
    titleRow->addStretch();
    column->addWidget(title);

    auto* nameSection = new QWidget(this);
    auto* nameColumn = new QVBoxLayout(nameSection);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(6);
    nameColumn->addWidget(heading(QStringLiteral("Name"), nameSection));
    m_name = new QLineEdit(nameSection);
    m_name->setPlaceholderText(QStringLiteral("Untitled"));
    m_name->setObjectName(QStringLiteral("design-new-project-name"));
    nameColumn->addWidget(m_name);
    column->addWidget(nameSection);
    // The destination can depend on the name, so it is worked out again at each change. refresh
    // also uses m_create, which is made near the end of this constructor, so no code may set the
    // name before that.
    connect(m_name, &QLineEdit::textChanged, this, &DesignNewProjectSheet::refresh);
    connect(m_name, &QLineEdit::returnPressed, this, &DesignNewProjectSheet::create);

    // With a catalog none of these widgets is made and their pointers stay null. refresh tests
    // m_destination and rebuildLinked tests m_linkedRows before touching the rest.
    if (!catalog) {
        m_location = new QWidget(this);
        auto* locationColumn = new QVBoxLayout(m_location);
        locationColumn->setContentsMargins(0, 0, 0, 0);
        locationColumn->setSpacing(6);
        locationColumn->addWidget(heading(QStringLiteral("Location"), m_location));
        auto* options = new QHBoxLayout;
        options->setSpacing(8);
        m_defaultLocation = new LocationOption(QStringLiteral("Mirovanti (default)"), m_location);
        m_chosenLocation = new LocationOption(QStringLiteral("Choose folder…"), m_location);
        options->addWidget(m_defaultLocation);
        options->addWidget(m_chosenLocation);
        options->addStretch();
        locationColumn->addLayout(options);
        m_destination = note(QString(), m_location);
        m_destination->setTextInteractionFlags(Qt::TextSelectableByMouse);
        locationColumn->addWidget(m_destination);
        column->addWidget(m_location);
        connect(m_defaultLocation, &QAbstractButton::clicked, this, [this] {
            // An empty m_parent is what stands for the default location; no separate flag is kept.
            m_parent.reset();
            refresh();
        });
        connect(m_chosenLocation, &QAbstractButton::clicked, this, &DesignNewProjectSheet::chooseParent);

        m_linkedSection = new QWidget(this);
        auto* linkedColumn = new QVBoxLayout(m_linkedSection);
        linkedColumn->setContentsMargins(0, 0, 0, 0);
        linkedColumn->setSpacing(7);
        linkedColumn->addWidget(heading(QStringLiteral("Linked folders"), m_linkedSection));
        m_linkedScroll = new QScrollArea(m_linkedSection);
        m_linkedScroll->setWidgetResizable(true);
        m_linkedScroll->setFrameShape(QFrame::NoFrame);
        m_linkedScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_linkedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Made without a parent because setWidget below hands it to the scroll area, which then
        // owns it.
        auto* rows = new QWidget;
        m_linkedRows = new QVBoxLayout(rows);
        m_linkedRows->setContentsMargins(0, 0, 0, 0);
        m_linkedRows->setSpacing(6);
        m_linkedScroll->setWidget(rows);
        linkedColumn->addWidget(m_linkedScroll);
        auto* link = new QPushButton(QStringLiteral("Link Folder…"), m_linkedSection);
        connect(link, &QAbstractButton::clicked, this, &DesignNewProjectSheet::chooseLinkedFolders);
        linkedColumn->addWidget(link, 0, Qt::AlignLeft);
        linkedColumn->addWidget(
            note(QStringLiteral("The agent reads these folders for context. You can also export to them."), m_linkedSection));
        column->addWidget(m_linkedSection);
    }

    auto* templateSection = new QWidget(this);
    auto* templateColumn = new QVBoxLayout(templateSection);
    templateColumn->setContentsMargins(0, 0, 0, 0);
    templateColumn->setSpacing(6);
    templateColumn->addWidget(heading(QStringLiteral("Start from"), templateSection));
    m_template = new QComboBox(templateSection);
    m_template->setAccessibleName(QStringLiteral("Start from"));
    // Blank carries no id, which create turns into "no template"; the other entries carry the id
    // of their template.
    m_template->addItem(QStringLiteral("Blank"), QString());
    for (const DesignTemplate& entry : DesignTemplates::all())
        m_template->addItem(entry.title, entry.id);
    templateColumn->addWidget(m_template);
    column->addWidget(templateSection);

    m_errorLine = new QLabel(this);
    m_errorLine->setTextFormat(Qt::PlainText);
    m_errorLine->setWordWrap(true);
    m_errorLine->setFont(systemFont(11));
    QPalette red = m_errorLine->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_errorLine->setPalette(red);
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button becomes the dialog's default while it has the focus, and Cancel
    // should not take that from Create.
    cancel->setAutoDefault(false);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    m_create->setDefault(true);
    m_create->setObjectName(QStringLiteral("design-new-project-create"));
    connect(m_create, &QAbstractButton::clicked, this, &DesignNewProjectSheet::create);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // Both calls need the widgets above to exist. The first hides the still empty folder list and
    // fits the dialog to its content, the second fills in the destination and marks the chosen
    // location.
    rebuildLinked();
    refresh();
    m_name->setFocus();
}

// With a chosen parent the folder depends on the name typed so far; without one the store derives
// it from the project's id, so typing does not change it. The result is for display only, since
// file functions do not expand the tilde.
QString DesignNewProjectSheet::destination() const
{
    const DesignProjectStore& store = m_workspace.store();
    const QString folder = m_parent ? DesignProjectStore::destination(m_name->text(), *m_parent) : store.root(m_projectID);
    return withTilde(folder);
}

// Brings the destination, the two location options and the Create button in line with the members.
// Call it after each change to m_parent or m_creating; changes of the name arrive through the
// signal.
void DesignNewProjectSheet::refresh()
{
    if (m_destination) {
        m_destination->setText(destination());
        m_destination->setToolTip(m_destination->text());
        // The members are plain QAbstractButton pointers because LocationOption is known only in
        // this source file. The cast holds since the constructor puts nothing else in them.
        static_cast<LocationOption*>(m_defaultLocation)->setChosen(!m_parent);
        static_cast<LocationOption*>(m_chosenLocation)->setChosen(m_parent.has_value());
    }
    m_create->setEnabled(!m_creating);
}

// Makes one row for each linked folder from m_linked, the only record of the choice, and then fits
// the list and the dialog to the number of rows. Does nothing when the section was not built.
void DesignNewProjectSheet::rebuildLinked()
{
    if (!m_linkedRows)
        return;
    while (QLayoutItem* item = m_linkedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& path : m_linked) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new SymbolView(QStringLiteral("folder"), 12, row));
        auto* text = new QLabel(row);
        text->setTextFormat(Qt::PlainText);
        text->setFont(systemFont(12));
        // The font has to be set first, as the cut is measured with the label's own metrics. The
        // middle is left out so that both the start and the folder's name stay readable; the
        // tooltip keeps the full path.
        text->setText(text->fontMetrics().elidedText(withTilde(path), Qt::ElideMiddle, 300));
        text->setToolTip(path);
        line->addWidget(text, 1);
        auto* unlink = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Unlink ") + QFileInfo(path).fileName(), 18,
                                        10, row);
        connect(unlink, &QAbstractButton::clicked, this, [this, path] {
            m_linked.removeAll(path);
            rebuildLinked();
        });
        line->addWidget(unlink);
        m_linkedRows->addWidget(row);
    }
    m_linkedScroll->setVisible(!m_linked.isEmpty());
    // Allows 24 pixels a folder up to four folders: three give 72, while five would need 120, get
    // 96 and scroll. An empty list gives 0 and is hidden as well.
    m_linkedScroll->setFixedHeight(std::min(96, 24 * int(m_linked.size())));
    adjustSize();
}

// Asks for the folder that will hold the project's own folder. Cancelling changes nothing, and as
// the circles are only redrawn in refresh, the former option stays marked.
void DesignNewProjectSheet::chooseParent()
{
    const auto chosen = FolderPanel::choose(
        {m_defaults.value(lastParentKey).toString(), QStringLiteral("Choose"),
         QStringLiteral("A new folder for this project will be created inside the folder you choose."), false});
    if (!chosen || chosen->isEmpty())
        return;
    // The standardized form is used both for this project and as the remembered folder, so the two
    // agree.
    const QString folder = DesignProjectStore::standardized(chosen->first());
    m_parent = folder;
    m_defaults.setValue(lastParentKey, folder);
    refresh();
}

void DesignNewProjectSheet::chooseLinkedFolders()
{
    const auto chosen = FolderPanel::choose({QString(), QStringLiteral("Link"),
                                             QStringLiteral("The design agent reads linked folders for context and never writes to them."),
                                             true});
    if (!chosen)
        return;
    // Folders are standardized before the comparison, so one that is already linked is skipped.
    // m_linked grows within the loop, which also catches a folder given twice in one selection.
    for (const QString& folder : *chosen) {
        const QString path = DesignProjectStore::standardized(folder);
        if (!m_linked.contains(path))
            m_linked << path;
    }
    rebuildLinked();
}

// Starts a creation from the current fields. m_creating is set before refresh so that the button
// goes grey, and it stays set until fail or finish clears it; calls in between return at once.
void DesignNewProjectSheet::create()
{
    if (m_creating)
        return;
    m_creating = true;
    m_errorLine->hide();
    refresh();
    const QString templateID = m_template->currentData().toString();
    const std::optional<QString> chosenTemplate = templateID.isEmpty() ? std::nullopt : std::optional(templateID);
    DesignProjectStore& store = m_workspace.store();
    if (store.catalog()) {
        QFuture<DesignProject> made = store.createWorkProject(m_name->text(), chosenTemplate, m_projectID);
        // The second step's future only tells whether selecting failed, so the project made by the
        // first step is kept here for the last one. It is shared because the two handlers run
        // after this method has returned.
        auto project = std::make_shared<std::optional<DesignProject>>();
        // The project is made first and then selected. The first handler returns a future itself,
        // and unwrap flattens the two, so the last handler waits for the selection too. A text in
        // failure means the selection did not succeed, an empty one that the sheet may close.
        whenStepEnds(receivedBy(this, made).then(this, [this, project](const DesignProject& created) {
                         *project = created;
                         return m_workspace.selectWorkProject(created.id);
                     }).unwrap(),
                     this, [this, project](const std::optional<QString>& failure) {
                         if (failure)
                             fail(*failure);
                         else
                             finish(**project);
                     });
        return;
    }
    try {
        // Without a catalog the project is made before the call returns, and errors arrive as
        // exceptions. Only this path passes on the linked folders and the parent, whose sections
        // exist only here.
        finish(m_workspace.createProject(m_name->text(), m_linked, m_parent, chosenTemplate, m_projectID));
    } catch (const std::exception& error) {
        fail(QString::fromUtf8(error.what()));
    }
}

// Clears m_creating before refresh, which then enables Create again. The name, folders and
// template are left as they were, so the user can change one thing and retry.
void DesignNewProjectSheet::fail(const QString& message)
{
    m_creating = false;
    m_errorLine->setText(message);
    m_errorLine->show();
    refresh();
}

// The callback gets the project while the sheet is still open; accept comes last because it ends
// the dialog. An empty callback is allowed.
void DesignNewProjectSheet::finish(const DesignProject& project)
{
    m_creating = false;
    if (m_onCreate)
        m_onCreate(project);
    accept();
}

void DesignNewProjectSheet::keyPressEvent(QKeyEvent* event)
{
    // Return while a creation runs does nothing, as the disabled button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_creating)
        return event->accept();
    // Other keys keep their usual effect, so Escape closes the sheet even while a creation runs.
    QDialog::keyPressEvent(event);
}

void DesignNewProjectSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

} // namespace mirovanti
