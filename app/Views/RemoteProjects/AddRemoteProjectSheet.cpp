/*
 * Shows the card that adds a server project, either from an existing folder or by creating a new
 * one. User input, registry signals and finished host calls change a few members and then call
 * refresh(), which brings the widgets in line with them. confirm() leads to add() or create();
 * both set m_checking while the host works, and their answers arrive on the store, so the project
 * is added even if the card has been closed meanwhile. The overlay at the end ties the card to the
 * store's presenting flag.
 */
#include "app/Views/RemoteProjects/AddRemoteProjectSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Settings/HostPickerRow.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"
#include "core/Host/RemoteProjectName.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int kAddRemoteCardWidth = 480;
// How long a git warning stays before the card closes.
constexpr int kGitWarningMilliseconds = 2500;

// The label given here is for assistive technology; the visible one comes from the form row the
// field is put in.
QLineEdit* remoteProjectField(const QString& label, const QString& placeholder, bool monospaced, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setAccessibleName(label);
    field->setPlaceholderText(placeholder);
    if (monospaced)
        field->setFont(monospacedFont(13));
    return field;
}

QFormLayout* remoteProjectForm(QWidget* owner)
{
    auto* form = new QFormLayout(owner);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

} // namespace

using AddRemoteProjectModel::Mode;

// Builds the rows of both modes once; switching modes later just shows and hides them, so text
// typed in one mode is still there after a visit to the other. The callbacks passed to the child
// widgets use the sheet's members, and the first refresh() runs last, when the widgets it touches
// exist.
AddRemoteProjectSheet::AddRemoteProjectSheet(ProjectStore& store, HostRegistry& registry, std::optional<QUuid> areaID,
                                             std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_registry(registry)
    , m_areaID(areaID)
    , m_dismiss(std::move(dismiss))
{
    setFont(systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    m_title = settingsLabel({}, 15, QFont::DemiBold, false, this);
    column->addWidget(m_title);

    m_noHosts = new QWidget(this);
    auto* hintRow = new QHBoxLayout(m_noHosts);
    hintRow->setContentsMargins(0, 0, 0, 0);
    m_hint = settingsLabel(QStringLiteral("No hosts — add one in Settings → Hosts"), 13, QFont::Normal, true, m_noHosts);
    hintRow->addWidget(m_hint);
    hintRow->addStretch(1);
    m_openSettings = new ActionButton(QStringLiteral("Open Settings…"), ActionButton::Size::regular, m_noHosts);
    // Settings take its place: the sheet does not stay open behind them.
    connect(m_openSettings, &QAbstractButton::clicked, this, [this] {
        // The callback is copied to a local first, so it can still be called if showing the
        // settings takes this sheet, and m_dismiss with it, away.
        const std::function<void()> dismiss = m_dismiss;
        SettingsPresentation::shared().show(SettingsPane::hosts);
        if (dismiss)
            dismiss();
    });
    hintRow->addWidget(m_openSettings);
    column->addWidget(m_noHosts);

    m_body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(14);
    QStringList labels;
    for (const Mode mode : AddRemoteProjectModel::allModes)
        labels << AddRemoteProjectModel::label(mode);
    m_modes = new SegmentedControl(labels, m_body);
    // The segments were added in the order of allModes, so a segment's index is also the mode's
    // index there. refresh() relies on the same order when it selects segment 1 for a new project
    // and 0 for an existing folder.
    connect(m_modes, &SegmentedControl::activated, this,
            [this](int index) { setMode(AddRemoteProjectModel::allModes.at(index)); });
    bodyColumn->addWidget(m_modes);

    auto* form = new QWidget(m_body);
    m_form = remoteProjectForm(form);
    m_hostRow = new HostPickerRow(m_registry, QStringLiteral("Host"), [this](const QString& id) { chooseHost(id); }, form);
    m_form->addRow(QStringLiteral("Host"), m_hostRow);

    m_newName = remoteProjectField(QStringLiteral("Name"), {}, false, form);
    m_location = remoteProjectField(QStringLiteral("Location"), QStringLiteral("/home/user/mirovanti/projects"), true, form);
    m_folder = settingsLabel({}, 13, QFont::Normal, true, form);
    m_folder->setFont(monospacedFont(13));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path = remoteProjectField(QStringLiteral("Folder on the server"), QStringLiteral("/home/user/mirovanti/projects/app"),
                                true, form);
    m_existingName = remoteProjectField(QStringLiteral("Name"), {}, false, form);
    m_form->addRow(QStringLiteral("Name"), m_newName);
    m_form->addRow(QStringLiteral("Location"), m_location);
    m_form->addRow(QStringLiteral("Folder"), m_folder);
    m_form->addRow(QStringLiteral("Folder on the server"), m_path);
    m_form->addRow(QStringLiteral("Name"), m_existingName);
    bodyColumn->addWidget(form);
    column->addWidget(m_body);

    // One name, whichever form shows it.
    for (QLineEdit* field : {m_newName, m_existingName})
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            // textEdited comes from the user's typing and not from setText(), so copying the name
            // into the other field does not call back into this handler.
            setName(text);
            refresh();
        });
    for (QLineEdit* field : {m_path, m_location})
        connect(field, &QLineEdit::textEdited, this, [this] { refresh(); });

    m_error = new TintedLabel({}, TintColor::orange, 11, this);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_note = settingsLabel({}, 11, QFont::Normal, true, this);
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
    auto* confirmButton = new ActionButton({}, ActionButton::Size::regular, this);
    confirmButton->setAccent();
    m_confirm = confirmButton;
    connect(m_confirm, &QAbstractButton::clicked, this, &AddRemoteProjectSheet::confirm);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    m_escape = std::make_unique<SettingsModalEscape>(this, [this] { m_dismiss(); }, SettingsModalEscape::Field::closes);
    // Return and the keypad's Enter are separate keys in Qt. The shortcuts work while the focus is
    // anywhere inside the sheet, and they do not depend on the confirm button being enabled, which
    // is why confirm() asks canAdd() itself.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* submit = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(submit, &QShortcut::activated, this, &AddRemoteProjectSheet::confirm);
    }
    connect(&registry, &HostRegistry::hostsChanged, this, &AddRemoteProjectSheet::refresh);
    connect(&registry, &HostRegistry::connectionChanged, this, &AddRemoteProjectSheet::refresh);
    // m_shown is still false, so this first pass neither picks a host nor asks one for its
    // projects folder; showEvent() brings that about.
    refresh();
}

AddRemoteProjectSheet::~AddRemoteProjectSheet() = default;

// Null while no host is chosen. The asynchronous steps copy the id and display name out of the
// record instead of holding the pointer until the answer comes.
const HostRecord* AddRemoteProjectSheet::selected() const
{
    return m_hostID ? m_registry.host(*m_hostID) : nullptr;
}

HostConnectionState::Kind AddRemoteProjectSheet::selectedState() const
{
    return m_hostID ? m_registry.states.value(*m_hostID).kind : HostConnectionState::Kind::disconnected;
}

std::optional<QString> AddRemoteProjectSheet::newPath() const
{
    // Uses the same slug and path rules as createProject(), so the folder line previews what will
    // be made: a slug of "demo" under "/srv/apps/" shows "/srv/apps/demo". A name without a slug
    // gives no path, shown as a dash.
    const std::optional<QString> slug = RemoteProjectName::slug(m_newName->text());
    if (!slug)
        return std::nullopt;
    return AddRemoteProjectModel::targetPath(m_location->text(), *slug);
}

bool AddRemoteProjectSheet::canAdd() const
{
    using AddRemoteProjectModel::trimBlanks;
    // m_checking keeps a second request from starting while one is under way.
    if (!selected() || selectedState() != HostConnectionState::Kind::connected || m_checking)
        return false;
    // The location needs its own test: targetPath() accepts an empty one and would place the
    // folder directly under the root.
    if (m_mode == Mode::new_)
        return newPath() && !trimBlanks(m_location->text()).isEmpty();
    return !trimBlanks(m_path->text()).isEmpty();
}

QString AddRemoteProjectSheet::prefillKey() const
{
    // Joins the host and whether it is connected, such as "h1|false" and then "h1|true" once the
    // connection is up. refresh() compares this text with the last one, so a new host or a
    // finished connection starts a new prefill, while typing does not.
    return m_hostID.value_or(QString()) + u'|'
        + (selectedState() == HostConnectionState::Kind::connected ? QStringLiteral("true") : QStringLiteral("false"));
}

void AddRemoteProjectSheet::chooseHost(const QString& id)
{
    m_hostID = id;
    refresh();
}

void AddRemoteProjectSheet::setMode(Mode mode)
{
    m_mode = mode;
    refresh();
}

void AddRemoteProjectSheet::setName(const QString& name)
{
    // The field being typed in already holds the name and is left alone, because setText() would
    // move its cursor to the end in the middle of an edit.
    for (QLineEdit* field : {m_newName, m_existingName})
        if (field->text() != name)
            field->setText(name);
}

void AddRemoteProjectSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Must be set before refresh(), which chooses a first host and prefills only for a sheet that
    // has been shown.
    m_shown = true;
    refresh();
}

// Everything shown follows the sheet's own state and the registry's.
void AddRemoteProjectSheet::refresh()
{
    const bool newMode = m_mode == Mode::new_;
    m_title->setText(newMode ? QStringLiteral("New Project on Server") : QStringLiteral("Add Remote Project"));
    const std::vector<HostRecord>& hosts = m_registry.hosts;
    m_noHosts->setVisible(hosts.empty());
    m_body->setVisible(!hosts.empty());

    // The host is settled before the rest, since the picker, canAdd() and prefillKey() below read
    // m_hostID. A choice already made is kept.
    if (m_shown && !m_hostID)
        m_hostID = m_hostRow->firstChoice();
    m_hostRow->refresh(m_hostID);
    m_modes->setCurrentIndex(newMode ? 1 : 0);

    // Hiding goes by form row, so a field's label disappears along with it.
    for (QWidget* field : {static_cast<QWidget*>(m_newName), static_cast<QWidget*>(m_location),
                           static_cast<QWidget*>(m_folder)})
        m_form->setRowVisible(field, newMode);
    for (QWidget* field : {m_path, m_existingName})
        m_form->setRowVisible(field, !newMode);
    m_folder->setText(newPath().value_or(QStringLiteral("—")));
    // Previews the name add() falls back on when the field is left empty: "/srv/app/" shows "app".
    m_existingName->setPlaceholderText(AddRemoteProjectModel::defaultName(m_path->text()));

    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    m_note->setText(m_noteText.value_or(QString()));
    m_note->setVisible(m_noteText.has_value());
    m_confirm->setText(newMode ? QStringLiteral("Create") : QStringLiteral("Add"));
    m_confirm->setEnabled(canAdd());

    if (m_shown && m_prefilledFor != prefillKey()) {
        // The key is stored before prefill() runs, because the host's answer calls refresh()
        // again; that pass must find the key unchanged or it would ask the host once more.
        m_prefilledFor = prefillKey();
        prefill();
    }
    Diagnostics::note(QStringLiteral("addRemoteProject"), hosts.empty() ? m_hint->text()
                                                                        : m_title->text() + QStringLiteral(" | ")
                                                                            + m_hostRow->picker()->currentText());
}

// Asks the connected host for its projects folder and puts it into whichever of the two path
// fields is empty. A failed request is ignored and leaves the fields for the user to fill in.
void AddRemoteProjectSheet::prefill()
{
    // A newer run (another host, or the host's connection changed) takes over.
    const int run = ++m_prefillRun;
    // The run number has already gone up, so losing the connection also makes an answer still on
    // its way stale.
    if (!m_hostID || selectedState() != HostConnectionState::Kind::connected)
        return;
    if (!m_path->text().isEmpty() && !m_location->text().isEmpty())
        return;
    const std::shared_ptr<ProjectHost> live = m_registry.liveHost(*m_hostID);
    if (!live)
        return;
    const QString id = *m_hostID;
    receivedBy(this, live->info())
        .then(this,
              [this, run, id](const HostInfo& info) {
                  // Drops the answer when a newer run has begun, when the host names no projects
                  // folder, or when another host has been chosen since the request.
                  if (run != m_prefillRun || !info.projectsRoot || m_hostID != id)
                      return;
                  // Emptiness is tested again for each field, as the user may have typed while the
                  // host was answering; typed text wins.
                  if (m_path->text().isEmpty())
                      m_path->setText(*info.projectsRoot);
                  if (m_location->text().isEmpty())
                      m_location->setText(*info.projectsRoot);
                  // setText() does not emit textEdited, so the folder line, placeholder and
                  // confirm button have to be brought up to date here.
                  refresh();
              })
        .onFailed(this, [] {});
}

void AddRemoteProjectSheet::confirm()
{
    if (!canAdd())
        return;
    // The mode is read as the step starts.
    QTimer::singleShot(0, this, [this] {
        if (m_mode == Mode::new_)
            create();
        else
            add();
    });
}

// Checks that the typed path is a directory on the host, then adds it to the store. The live host
// is fetched anew, since the connection may have dropped after the button was enabled.
void AddRemoteProjectSheet::add()
{
    const HostRecord* host = selected();
    const std::shared_ptr<ProjectHost> live = host ? m_registry.liveHost(host->id) : nullptr;
    if (!live) {
        m_errorText = QStringLiteral("Not connected");
        refresh();
        return;
    }
    const QString folder = AddRemoteProjectModel::trimBlanks(m_path->text());
    // Set before refresh() so that the confirm button goes dim for the length of the check; the
    // answer clears it again.
    m_checking = true;
    refresh();
    QString name = AddRemoteProjectModel::trimBlanks(m_existingName->text());
    // The name falls back in two steps: an empty field with "/srv/app" gives "app", and the root
    // folder "/", which has no last component, takes the host's display name.
    if (name.isEmpty())
        name = AddRemoteProjectModel::defaultName(folder);
    if (name.isEmpty())
        name = host->displayName;
    // Closing the card does not stop the check: a folder found is still added.
    QPointer<AddRemoteProjectSheet> sheet(this);
    // The store, not the sheet, is the context of the continuation, so it still runs when the
    // sheet is gone; the guarded pointer then reads null and the parts that touch the sheet are
    // skipped.
    ProjectStore* store = &m_store;
    receivedBy(store, live->stat(folder))
        .then(store, [sheet, store, hostID = host->id, hostName = host->displayName, folder, name,
                       areaID = m_areaID](QFuture<HostFileAttributes> answer) {
            std::optional<QString> problem;
            try {
                const HostFileAttributes attributes = awaitHostResult(answer);
                // An answer alone is not enough, because stat also succeeds for things that are
                // not folders. Only a directory leaves problem empty and gets added.
                if (attributes.kind == HostFileKind::File)
                    problem = QStringLiteral("That path is a file");
                else if (attributes.kind != HostFileKind::Directory)
                    problem = QStringLiteral("That path is not a folder");
            } catch (const std::exception& error) {
                problem = AddRemoteProjectModel::message(error, hostName);
            }
            if (!problem) {
                store->addRemoteProject(hostID, folder, name, areaID);
                if (sheet)
                    sheet->m_dismiss();
            }
            if (!sheet)
                return;
            sheet->m_checking = false;
            if (problem)
                sheet->m_errorText = problem;
            sheet->refresh();
        });
}

// Has the host make the folder and its repository, then adds the project. As in add(), the store
// is the continuation's context, so closing the sheet does not lose a folder already made.
void AddRemoteProjectSheet::create()
{
    const HostRecord* host = selected();
    const std::shared_ptr<ProjectHost> live = host ? m_registry.liveHost(host->id) : nullptr;
    if (!live) {
        m_errorText = QStringLiteral("Not connected");
        refresh();
        return;
    }
    // Messages from an earlier attempt are cleared, so what is shown belongs to this one.
    m_errorText.reset();
    m_noteText.reset();
    m_checking = true;
    refresh();
    const QString name = m_newName->text().trimmed();
    QPointer<AddRemoteProjectSheet> sheet(this);
    ProjectStore* store = &m_store;
    AddRemoteProjectModel::createProject(live, name, m_location->text())
        .then(store, [sheet, store, hostID = host->id, hostName = host->displayName, name,
                      areaID = m_areaID](QFuture<AddRemoteProjectModel::Created> made) {
            AddRemoteProjectModel::Created created;
            try {
                // The continuation takes the future and not its value, so a failure arrives here
                // too, is rethrown by the wait and becomes the sheet's error line. Nothing is
                // added to the store in that case.
                created = awaitHostResult(made);
            } catch (const std::exception& error) {
                if (sheet) {
                    sheet->m_errorText = AddRemoteProjectModel::message(error, hostName);
                    sheet->m_checking = false;
                    sheet->refresh();
                }
                return;
            }
            // The project carries the name as typed, while the path ends in its slug. This comes
            // before the test for the sheet, as the folder now exists whether or not anyone is
            // still looking.
            store->addRemoteProject(hostID, created.path, name, areaID);
            if (!sheet)
                return;
            if (!created.warning) {
                sheet->m_dismiss();
                sheet->m_checking = false;
                return;
            }
            // m_checking stays true while the warning is up, so the confirm button remains
            // disabled and the same project cannot be created twice in those 2500 milliseconds.
            // The sheet is the timer's context: if it is destroyed sooner, the callback does not
            // run.
            sheet->m_noteText = created.warning;
            sheet->refresh();
            QTimer::singleShot(kGitWarningMilliseconds, sheet, [sheet] {
                sheet->m_dismiss();
                sheet->m_checking = false;
            });
        });
}

void AddRemoteProjectSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

// Hands the base class the ways to read the presenting flag, clear it, build the card and read its
// title. The callbacks hold pointers to the store and the registry, so both must outlive the
// overlay.
AddRemoteProjectOverlay::AddRemoteProjectOverlay(ProjectStore& store, HostRegistry& registry, QWidget* host)
    : SheetOverlay(store, host,
          {[store = &store] { return store->isPresentingAddRemoteProject(); },
           [store = &store] { store->setPresentingAddRemoteProject(false); },
           [store = &store, registry = &registry](const std::function<void()>& close) -> QWidget* {
               // The area is read from the store as the card is built, not when the overlay is, so
               // a card gets the area set at that moment. The close callback becomes the sheet's
               // m_dismiss.
               return new AddRemoteProjectSheet(*store, *registry, store->addRemoteProjectAreaID, close);
           },
           kAddRemoteCardWidth,
           [](QWidget& sheet) { return static_cast<AddRemoteProjectSheet&>(sheet).titleLabel()->text(); }})
{
}

} // namespace mirovanti
