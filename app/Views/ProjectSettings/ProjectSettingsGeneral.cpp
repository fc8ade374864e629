/*
 * Builds the Identity and Location cards once, in the constructor, and afterwards updates their
 * widgets when the project store or the Git model publishes a change. The swatches, the area box
 * and the pin switch write straight to the store, and refresh shows what it then holds. The name
 * takes a longer way: typed text goes to the view as a draft, refreshName compares it with the
 * stored name, and saveName renames the project. The Git chips are the part that is made anew, by
 * refreshGit. All of it works on the one project whose id was taken at construction.
 */
#include "app/Views/ProjectSettings/ProjectSettingsGeneral.h"

#include "core/Foundation/Json.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/System/AppSection.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/SwitchButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

// The order is that of the swatches on the page. m_swatches is filled by the same index, so it
// needs a slot for each entry here.
constexpr TintColor kGeneralTints[] = {TintColor::blue,   TintColor::purple, TintColor::pink,
                                       TintColor::red,    TintColor::orange, TintColor::yellow,
                                       TintColor::green,  TintColor::teal,   TintColor::gray};

// How long "Copied" stays after a press of the copy button.
constexpr int kGeneralCopiedMilliseconds = 2000;

QString generalTintName(TintColor tint)
{
    QString name = toString(tint);
    name[0] = name[0].toUpper();
    return name;
}

class GeneralSwatchAccessible : public QAccessibleWidget {
public:
    explicit GeneralSwatchAccessible(ProjectSettingsSwatch* swatch)
        : QAccessibleWidget(swatch, QAccessible::Button)
    {
    }
    // Which colour is current shows only as a painted ring, so it is given here in words for
    // assistive technology. The cast holds because generalSwatchAccessible makes this interface
    // for swatches alone.
    QString text(QAccessible::Text kind) const override
    {
        const auto* swatch = static_cast<const ProjectSettingsSwatch*>(widget());
        if (kind == QAccessible::Value)
            return swatch->isCurrent() ? QStringLiteral("Selected") : QString();
        return QAccessibleWidget::text(kind);
    }
};

// Asked of every object whose interface is wanted, web pages' own items among
// them, whose classes carry no run-time type information: a dynamic_cast of one
// ends the program.
QAccessibleInterface* generalSwatchAccessible(const QString&, QObject* object)
{
    if (auto* swatch = qobject_cast<ProjectSettingsSwatch*>(object))
        return new GeneralSwatchAccessible(swatch);
    return nullptr;
}

// Puts the controls of one row into a single widget, as a settings row takes just one. The box
// keeps its layout, so a caller can append to it later, as makeLocation does with the reveal
// button.
QWidget* generalControls(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

// ---- Swatch ---------------------------------------------------------------------------------

ProjectSettingsSwatch::ProjectSettingsSwatch(TintColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(tint)
{
    // A static is initialised once, so the factory is installed with the first swatch of the
    // program and not again for the others.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&generalSwatchAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(generalTintName(tint));
    setToolTip(generalTintName(tint));
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key but not focused by a click, so picking a colour leaves the keyboard
    // where it was.
    setFocusPolicy(Qt::TabFocus);
}

void ProjectSettingsSwatch::setCurrent(bool current)
{
    // refresh calls this on each swatch at each change; when the colour moves, only the old and
    // the new one repaint.
    if (current == m_current)
        return;
    m_current = current;
    update();
}

// The dot covers 3 to 21 of the 24 pixels. The ring's line is 1.5 wide and centred 0.75 inside the
// edge, so it covers 0 to 1.5 and leaves a gap of 1.5 around the dot. The current colour has the
// ring at full strength; one that merely has the focus has it at 0.3.
void ProjectSettingsSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemColor(m_tint, palette()));
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    if (m_current || hasFocus()) {
        const QColor ring = labelColor(LabelLevel::primary, palette());
        painter.setPen(QPen(m_current ? ring : withOpacity(ring, 0.3), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// ---- Page -----------------------------------------------------------------------------------

ProjectSettingsGeneral::ProjectSettingsGeneral(ProjectSettingsView& view, QWidget* parent)
    : SettingsForm(parent)
    , m_view(view)
    , m_projectID(view.projectID())
{
    const std::optional<Project> project = m_view.store().project(m_projectID);
    // Nothing is built or connected without a project, so refresh and refreshGit can count on
    // their widgets. showEvent runs all the same and therefore checks m_nameField.
    if (!project)
        return;
    addSection(makeIdentity(*project));
    addSection(makeLocation(*project));
    connect(&m_view.store(), &ProjectStore::projectsChanged, this, &ProjectSettingsGeneral::refresh);
    connect(&m_view.store(), &ProjectStore::generalChanged, this, &ProjectSettingsGeneral::refresh);
    connect(&m_view.store(), &ProjectStore::areasChanged, this, &ProjectSettingsGeneral::refresh);
    connect(&m_view.git(), &GitStatusModel::snapshotChanged, this, &ProjectSettingsGeneral::refreshGit);
    refresh();
    refreshGit();
}

void ProjectSettingsGeneral::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Where the name field is, for drivers from outside the program, once laid out.
    if (m_nameField)
        QMetaObject::invokeMethod(
            this, [this] { Diagnostics::noteControl(QStringLiteral("place.projectSettings.name"), m_nameField); },
            Qt::QueuedConnection);
}

QWidget* ProjectSettingsGeneral::makeIdentity(const Project& project)
{
    auto* card = new SettingsCard(QStringLiteral("Identity"));

    m_nameField = projectSettingsField(QStringLiteral("Project name"));
    m_nameField->setFixedSize(200, 28);
    // Filled from the view's draft and not from project.name, so a name typed but not saved is
    // still there if the page is built again for the same view.
    m_nameField->setText(m_view.name());
    m_save = new ProjectSettingsPillButton(QStringLiteral("Save"), {}, Brand::accent);
    // textEdited comes from typing, not from setText, so saveName can put the stored name into the
    // field without coming back through here.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_view.setName(text);
        refreshName();
    });
    connect(m_nameField, &QLineEdit::returnPressed, this, &ProjectSettingsGeneral::saveName);
    connect(m_save, &QAbstractButton::clicked, this, &ProjectSettingsGeneral::saveName);
    QWidget* name = generalControls({m_nameField, m_save}, 8);
    name->setAccessibleName(QStringLiteral("Name"));
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Name"), {}, name, {}));

    auto* swatches = new QWidget;
    auto* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(1);
    for (size_t i = 0; i < std::size(kGeneralTints); ++i) {
        auto* swatch = new ProjectSettingsSwatch(kGeneralTints[i]);
        connect(swatch, &QAbstractButton::clicked, this,
                [this, tint = kGeneralTints[i]] { m_view.store().setTint(tint, m_projectID); });
        swatchRow->addWidget(swatch);
        m_swatches[i] = swatch;
    }
    swatches->setAccessibleName(QStringLiteral("Color"));
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Color"),
                                           QStringLiteral("Marks the project in the sidebar, tabs and phone"), swatches,
                                           {}));

    // The General project is not in the project list, so an area could not be kept for it.
    if (project.id != m_view.store().general().id) {
        // Made only in this branch, so m_area is null for the General project and refresh has to
        // check it.
        m_area = new QComboBox;
        m_area->setMaximumWidth(150);
        m_area->setAccessibleName(QStringLiteral("Area"));
        connect(m_area, &QComboBox::activated, this, [this](int index) {
            const std::optional<QUuid> area = parseUuid(m_area->itemData(index).toString());
            if (m_view.store().index(m_projectID))
                m_view.store().moveProject(m_projectID, area);
        });
        card->addWidget(
            new ProjectSettingsRow(QStringLiteral("Area"), QStringLiteral("Groups projects in the sidebar"), m_area, {}));
    }

    m_pinned = new SwitchButton(QStringLiteral("Pinned"));
    connect(m_pinned, &QAbstractButton::clicked, this,
            [this](bool on) { m_view.store().setPinned(on, m_projectID); });
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Pinned"), QStringLiteral("Keeps it at the top of the sidebar"),
                                           m_pinned, {.last = true}));
    return card;
}

QWidget* ProjectSettingsGeneral::makeLocation(const Project& project)
{
    auto* card = new SettingsCard(QStringLiteral("Location"));

    m_copied = settingsLabel(QStringLiteral("Copied"), 11, QFont::Normal, false);
    QPalette accent = m_copied->palette();
    accent.setColor(QPalette::WindowText, Brand::accent);
    m_copied->setPalette(accent);
    m_copied->hide();
    m_copy = new ProjectSettingsIconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy path"));
    connect(m_copy, &QAbstractButton::clicked, this, &ProjectSettingsGeneral::copyPath);
    QWidget* folder = generalControls({m_copied, m_copy}, 4);
    // A hosted project's folder is not on this computer, so there is nothing for the local file
    // manager to show. The handler takes its own copy of the path, since it runs long after this
    // function has returned.
    if (!project.hostID) {
        m_reveal = new ProjectSettingsIconButton(QStringLiteral("arrow.up.right.square"),
                                                 QStringLiteral("Show in File Manager"));
        connect(m_reveal, &QAbstractButton::clicked, this, [path = project.path] { AppActions::revealInFileManager(path); });
        folder->layout()->addWidget(m_reveal);
    }
    folder->setAccessibleName(QStringLiteral("Folder"));
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Folder"), project.path, folder, {.monoDetail = true}));

    // A neutral tint that reads in both appearances (the chip keeps the colour it is given).
    auto* chip = new ProjectSettingsChip(hostChip(project), QStringLiteral("desktopcomputer"),
                                         systemColor(TintColor::gray, palette()));
    m_hostRow = new ProjectSettingsRow(QStringLiteral("Host"), hostDescription(project), chip, {});
    card->addWidget(m_hostRow);

    m_git = new QWidget;
    auto* gitRow = new QHBoxLayout(m_git);
    gitRow->setContentsMargins(0, 0, 0, 0);
    gitRow->setSpacing(6);
    // The chips have a layout of their own, so that refreshGit can empty it without taking the
    // refresh button along.
    m_gitChips = new QHBoxLayout;
    m_gitChips->setSpacing(6);
    gitRow->addLayout(m_gitChips);
    m_refresh = new ProjectSettingsIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh Git"));
    m_turn = new QVariantAnimation(this);
    m_turn->setDuration(500);
    m_turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turn, &QVariantAnimation::valueChanged, m_refresh,
            [this](const QVariant& angle) { m_refresh->setRotation(angle.toReal()); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // The icon turns once more from where it stands; the angle only grows.
        const qreal target = (m_turn->state() == QAbstractAnimation::Running ? m_turn->endValue().toReal()
                                                                              : m_refresh->rotation())
                           + 360;
        // The target was worked out before this stop, as it depends on whether a turn is still
        // running. Pressed at 100 degrees during a turn from 0 to 360, the icon goes on from 100
        // to 720; pressed at rest at 360, it also goes to 720. Either way it ends upright.
        m_turn->stop();
        m_turn->setStartValue(m_refresh->rotation());
        m_turn->setEndValue(target);
        m_turn->start();
        m_view.git().refresh();
    });
    gitRow->addWidget(m_refresh);
    m_git->setAccessibleName(QStringLiteral("Git"));
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Git"), {}, m_git, {}));

    m_openDesign = new ProjectSettingsPillButton(QStringLiteral("Open Design"));
    connect(m_openDesign, &QAbstractButton::clicked, this, &ProjectSettingsGeneral::openDesign);
    card->addWidget(new ProjectSettingsRow(QStringLiteral("Design studio"),
                                           QStringLiteral("Designs stored in this project's repository"), m_openDesign,
                                           {.last = true}));
    return card;
}

// A known host gives its user and address, as in "dev@build". A host id without a record in the
// registry is shown as it is, so that the row still tells which server is meant.
QString ProjectSettingsGeneral::hostDescription(const Project& project)
{
    if (!project.hostID)
        return QStringLiteral("Sessions run on this computer");
    if (const HostRecord* host = HostRegistry::shared().host(*project.hostID))
        return host->user + QLatin1Char('@') + host->address;
    return QStringLiteral("Server ") + *project.hostID;
}

QString ProjectSettingsGeneral::hostChip(const Project& project)
{
    if (!project.hostID)
        return QStringLiteral("Local");
    if (const HostRecord* host = HostRegistry::shared().host(*project.hostID))
        return QStringLiteral("Server ") + host->displayName;
    return QStringLiteral("Server");
}

void ProjectSettingsGeneral::refresh()
{
    const std::optional<Project> project = m_view.store().project(m_projectID);
    if (!project)
        return;
    for (ProjectSettingsSwatch* swatch : m_swatches)
        swatch->setCurrent(swatch->tint() == project->tint);
    if (m_area) {
        // Clearing and refilling the box changes its selection and would emit currentIndexChanged
        // along the way. The handler in makeIdentity listens to activated, which comes from the
        // user's choice alone, so refilling does not move the project.
        const QSignalBlocker quiet(m_area);
        m_area->clear();
        m_area->addItem(QStringLiteral("No Area"), QString());
        for (const Area& area : m_view.store().areas())
            m_area->addItem(area.name, uuidText(area.id));
        // Row 0 is "No Area" and the areas follow in the store's order, so a project in the second
        // area gets row 2. findData gives -1 for an area that is not in the list, and the max
        // below turns that into row 0.
        const int current = project->areaID ? m_area->findData(uuidText(*project->areaID)) : 0;
        m_area->setCurrentIndex(std::max(current, 0));
    }
    m_pinned->setChecked(project->isPinned);
    refreshName();
}

void ProjectSettingsGeneral::refreshName()
{
    const std::optional<Project> project = m_view.store().project(m_projectID);
    const QString name = m_view.name();
    // The draft is compared as typed, spaces included. With "Site" stored, "Site " shows Save and
    // leaves it enabled, while a draft of blanks shows it disabled. Without a project the button
    // is hidden.
    m_save->setVisible(project && name != project->name);
    m_save->setEnabled(!name.trimmed().isEmpty());
    // The name field and the host chip, for drivers from outside the program.
    if (project)
        Diagnostics::note(QStringLiteral("projectSettingsGeneral"),
                          m_nameField->text() + QStringLiteral(" · ") + hostChip(*project));
}

void ProjectSettingsGeneral::saveName()
{
    // The Return key comes here without passing the Save button, so the button being disabled for
    // a blank name is not enough.
    if (m_view.name().trimmed().isEmpty())
        return;
    m_view.store().rename(m_projectID, m_view.name());
    const std::optional<Project> project = m_view.store().project(m_projectID);
    // The name is read back after the rename, so that the draft and the field show what the store
    // kept. The two then match and refreshName hides Save.
    m_view.setName(project ? project->name : QString());
    m_nameField->setText(m_view.name());
    refreshName();
}

void ProjectSettingsGeneral::refreshGit()
{
    // Emptied before the snapshot is looked at, so that old chips make way for the "No Git
    // information" text as well as for new chips.
    clearProjectSettingsLayout(m_gitChips);
    const std::optional<GitSnapshot>& snapshot = m_view.git().snapshot();
    if (!snapshot) {
        m_gitChips->addWidget(settingsLabel(QStringLiteral("No Git information"), 11.5, QFont::Normal, true));
        return;
    }
    m_gitChips->addWidget(new ProjectSettingsChip(snapshot->branch, QStringLiteral("arrow.triangle.branch"), Brand::accent));
    // With three changed files a second chip reads "3 changed"; with none the branch chip stands
    // alone.
    if (snapshot->changedFiles >= 1)
        m_gitChips->addWidget(new ProjectSettingsChip(QString::number(snapshot->changedFiles) + QStringLiteral(" changed"),
                                                      {}, systemColor(TintColor::orange, palette())));
}

void ProjectSettingsGeneral::copyPath()
{
    const std::optional<Project> project = m_view.store().project(m_projectID);
    if (!project)
        return;
    // Presses at 0 and 1500 milliseconds start two timers. The first hides the note at 2000, and
    // the second, at 3500, finds it hidden already. Both belong to the page and do not fire once
    // it is destroyed.
    QGuiApplication::clipboard()->setText(project->path);
    m_copied->show();
    m_copy->setSymbol(QStringLiteral("checkmark"));
    // Each press clears the note when its own time is up, so a second press does not lengthen the first.
    QTimer::singleShot(kGeneralCopiedMilliseconds, Qt::PreciseTimer, this, [this] {
        m_copied->hide();
        m_copy->setSymbol(QStringLiteral("doc.on.doc"));
    });
}

void ProjectSettingsGeneral::openDesign()
{
    const QUuid id = m_projectID;
    m_view.store().setSelectedProjectID(id);
    AppSection::select(AppSection::work(), AppSettings::shared());
    WorkDesignStudioController& studio = WorkDesignStudioController::shared();
    // The saved state is read, changed in one field and written back whole, so the rest of what
    // the studio keeps for this project stays as it was.
    WorkDesignStudioController::Saved state = studio.state(id);
    state.isOpen = true;
    studio.save(state, id);
    // Closing comes last because it may take this page with it. The id is a local copy for the
    // same reason, so the call does not lean on a member of the page being closed.
    ProjectSettingsWindows::shared().close(id);
}

} // namespace mirovanti
