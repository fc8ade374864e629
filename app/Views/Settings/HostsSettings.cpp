/*
 * Lists the hosts in the settings and starts the work on them: connecting, editing, removing,
 * updating and phone registration. The pane keeps no copy of the hosts; any signal from the
 * registry, the updates or the phone registration runs rebuild(), which makes all rows again
 * through makeRow(). Row buttons carry only the host's id and call those objects, whose signals
 * bring the pane up to date. The editor and the removal alert stand outside the rows, over the
 * window, so a rebuild does not disturb them.
 */
#include "app/Views/Settings/HostsSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/Settings/HostUpdateViews.h"
#include "app/Views/Settings/HostsSettingsModel.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/SettingsModal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int kHostEditorWidth = 440;
// Lines up with the names in a row's head: the badge is 16 wide and the spacing after it is 10.
constexpr int kHostLineIndent = 26;

QWidget* indentedHostLine(QWidget* content)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(kHostLineIndent, 0, 0, 0);
    row->addWidget(content, 1);
    return line;
}

} // namespace

HostsSettings::HostsSettings(HostRegistry& registry, HostUpdates& updates, HostPhoneRegistration& phone,
                             HostEditorSheet::KeyChooser keyChooser, QWidget* parent)
    : SettingsForm(parent)
    , m_registry(registry)
    , m_updates(updates)
    , m_phone(phone)
    , m_keyChooser(std::move(keyChooser))
{
    auto* hosts = new SettingsGroup(QStringLiteral("Hosts"));
    // Said once: the registry forgets it once shown.
    QStringList told;
    // The exchange in this branch empties the registry's field while its old value goes into the
    // text, so the next pane built does not repeat it.
    if (!registry.unreadableFile.isEmpty())
        told << QStringLiteral("The hosts file could not be read, so the list started empty. It was kept as %1.")
                    .arg(std::exchange(registry.unreadableFile, QString()));
    if (const QString kept = std::exchange(registry.keptNotice, QString()); !kept.isEmpty())
        told << kept;
    if (!told.isEmpty()) {
        // Both notices can be present at once; they then share one label, joined by a space.
        const QString notice = told.join(u' ');
        auto* label = new TintedLabel(notice, TintColor::orange, 11);
        label->setObjectName(QStringLiteral("hostsPaneNotice"));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        hosts->addWidget(label);
        Diagnostics::note(QStringLiteral("hostsPaneNotice"), notice);
    }
    // The slot stays for the life of the pane and only its content is swapped, which keeps the
    // rows between the notice and the Add button.
    auto* slot = new QWidget;
    m_rowsSlot = new QVBoxLayout(slot);
    m_rowsSlot->setContentsMargins(0, 0, 0, 0);
    hosts->addWidget(slot);
    auto* addRow = new QWidget;
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addStretch(1);
    m_add = new ActionButton(QStringLiteral("Add Host…"), ActionButton::Size::regular);
    connect(m_add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    addLayout->addWidget(m_add);
    hosts->addWidget(addRow);
    addSection(hosts);

    auto* about = new SettingsGroup(QStringLiteral("About"));
    m_about = settingsCaption(aboutText(registry.hosts));
    about->addWidget(m_about);
    addSection(about);

    // Every source leads to the same full rebuild, so no row has to be patched and no two signals
    // need to come in a set order.
    connect(&registry, &HostRegistry::hostsChanged, this, &HostsSettings::rebuild);
    connect(&registry, &HostRegistry::connectionChanged, this, &HostsSettings::rebuild);
    connect(&updates, &HostUpdates::changed, this, &HostsSettings::rebuild);
    connect(&phone, &HostPhoneRegistration::statusChanged, this, &HostsSettings::rebuild);
    rebuild();
}

QMessageBox* HostsSettings::removal() const
{
    return m_removal;
}

// The editor's surface is laid over the window and not inside the pane, and its callbacks hold
// this pane, so the pane takes it down when it goes.
HostsSettings::~HostsSettings()
{
    if (m_editorSurface)
        m_editorSurface->deleteLater();
}

// Finds a row by the object name makeRow() gives it, among direct children only, so a widget
// deeper in a row cannot match. Null before the first build or for an id not listed. The pointer
// is good only until the next rebuild().
QWidget* HostsSettings::row(const QString& id) const
{
    if (!m_rows)
        return nullptr;
    for (QWidget* each : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (each->objectName() == id)
            return each;
    return nullptr;
}

// Rows are made anew on every change; the old ones go at the next turn, as a
// press of one of their buttons may be what changed.
QString HostsSettings::aboutText(const std::vector<HostRecord>& hosts)
{
    // The port each host's ssh reaches, so one on another port is not told port 22.
    QList<int> ports;
    for (const HostRecord& host : hosts)
        if (!ports.contains(host.sshPort))
            ports << host.sshPort;
    // Sorted by number, so the sentence does not change when the hosts are reordered.
    std::sort(ports.begin(), ports.end());
    QString open;
    // Hosts on 22, 2222 and 22 give "each host's SSH port (22, 2222)". If all use 2222 it says
    // "port 2222", and with no hosts it names 22.
    if (ports.size() > 1) {
        QStringList named;
        for (const int port : ports)
            named << QString::number(port);
        open = QStringLiteral("each host's SSH port (%1)").arg(named.join(QStringLiteral(", ")));
    } else {
        open = QStringLiteral("port %1").arg(ports.isEmpty() ? 22 : ports.front());
    }
    return QStringLiteral("Mirovanti talks to a host over SSH; nothing but %1 needs to be open. The daemon listens on "
                          "127.0.0.1 and is reached through the SSH tunnel.")
        .arg(open);
}

void HostsSettings::rebuild()
{
    m_about->setText(aboutText(m_registry.hosts));
    if (m_rows) {
        // Hidden at once because the deletion waits for the event loop; otherwise the old rows
        // would stand beside the new ones until then.
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget;
    auto* column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QString empty = QStringLiteral("No hosts yet. Add the Linux server that runs mirovanti-hostd.");
    if (m_registry.hosts.empty())
        column->addWidget(settingsCaption(empty));
    QStringList shown;
    for (const HostRecord& record : m_registry.hosts)
        shown << record.displayName;
    Diagnostics::note(QStringLiteral("hostsPane"), shown.isEmpty() ? empty : shown.join(QStringLiteral(" | ")));
    for (const HostRecord& record : m_registry.hosts) {
        // Puts a line before every row but the first. Comparing addresses works because the loop
        // goes over the registry's own records by reference.
        if (&record != &m_registry.hosts.front())
            column->addWidget(new SettingsLine(Qt::Horizontal, 0.08));
        column->addWidget(makeRow(record));
    }
    m_rowsSlot->addWidget(m_rows);
    m_rows->show();
}

QWidget* HostsSettings::makeRow(const HostRecord& record)
{
    using Kind = HostConnectionState::Kind;
    const HostConnectionState state = m_registry.states.value(record.id);
    const bool connected = state.kind == Kind::connected;
    // The buttons below capture this copy. `record` refers into the registry's list, which may
    // have changed by the time one is pressed.
    const QString id = record.id;

    auto* row = new QWidget;
    row->setObjectName(id);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* badge = new HostStateBadge;
    badge->setState(state.kind);
    head->addWidget(badge, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // Both wrap, so a narrow window keeps the buttons in view.
    for (QLabel* label : {settingsLabel(record.displayName, 13, QFont::Medium, false),
                          settingsLabel(HostsSettingsModel::summary(record), 11, QFont::Normal, true)}) {
        label->setWordWrap(true);
        names->addWidget(label);
    }
    head->addLayout(names, 1);
    // A connection still being made counts as up, so its button reads "Disconnect" and can call
    // off the attempt.
    const bool up = connected || state.kind == Kind::connecting;
    auto* connection = new ActionButton(up ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                                        ActionButton::Size::small);
    // `up` is fixed when the row is made, so the press always does what the label says. A change
    // of state brings a new row with the other label.
    connect(connection, &QAbstractButton::clicked, this, [this, id, up] {
        if (up)
            m_registry.disconnect(id);
        else
            m_registry.connectHost(id);
    });
    auto* editButton = new ActionButton(QStringLiteral("Edit…"), ActionButton::Size::small);
    // The record the row holds at the time of the press.
    connect(editButton, &QAbstractButton::clicked, this, [this, id] {
        if (const HostRecord* current = m_registry.host(id))
            edit(*current);
    });
    auto* removeButton = new ActionButton(QStringLiteral("Remove"), ActionButton::Size::small);
    connect(removeButton, &QAbstractButton::clicked, this, [this, id] {
        // Looked up again at the press; if the host has gone in the meantime, nothing opens.
        if (const HostRecord* current = m_registry.host(id))
            confirmRemoval(*current);
    });
    for (QWidget* button : {static_cast<QWidget*>(connection), static_cast<QWidget*>(editButton),
                            static_cast<QWidget*>(removeButton)})
        head->addWidget(button, 0, Qt::AlignVCenter);
    lines->addLayout(head);

    std::optional<QString> version;
    // The version shows only while connected, even if the registry still holds one for this host.
    if (connected && m_registry.hostVersions.contains(id))
        version = m_registry.hostVersions.value(id);
    // A known reason wins. Without one, a failure "timed out" gives "Update information
    // unavailable. timed out", and with no failure trimmed() removes the space left at the end.
    const QString message = connected
        ? m_updates.reasons.value(id, (QStringLiteral("Update information unavailable. ") + m_updates.failures.value(id)).trimmed())
        : QStringLiteral("Connect to check for updates.");
    // `running` is one flag for all hosts, so while an update runs no row offers another.
    const bool canUpdate = connected && m_updates.available.contains(id) && !m_updates.running;
    auto* updateStatus = new HostUpdateStatusView;
    updateStatus->setStatus({version, message, canUpdate, [this, id] { m_updates.prepare(id); }});
    lines->addWidget(indentedHostLine(updateStatus));

    if (connected) {
        auto* phone = new QWidget;
        auto* phoneRow = new QHBoxLayout(phone);
        phoneRow->setContentsMargins(0, 0, 0, 0);
        phoneRow->setSpacing(8);
        phoneRow->addWidget(settingsLabel(QStringLiteral("Phone"), 11, QFont::Normal, false));
        // A connected host without an entry yet reads "Registering…"; the statusChanged signal
        // then rebuilds the row with the real status.
        const auto status = m_phone.status().constFind(id);
        auto* text = settingsLabel(status == m_phone.status().cend() ? QStringLiteral("Registering…")
                                                                     : HostPhoneRegistration::text(*status),
                                   11, QFont::Normal, true);
        text->setWordWrap(true);
        phoneRow->addWidget(text, 1);
        auto* refresh = new ActionButton(QStringLiteral("Refresh"), ActionButton::Size::small);
        connect(refresh, &QAbstractButton::clicked, this, [this, id] { m_phone.refresh(id); });
        phoneRow->addWidget(refresh, 0, Qt::AlignVCenter);
        lines->addWidget(indentedHostLine(phone));
    }

    // The failure's own message gets a line here, because the badge only says "Failed".
    if (state.kind == Kind::failed) {
        auto* failure = new TintedLabel(state.message, TintColor::orange, 11);
        failure->setWordWrap(true);
        lines->addWidget(indentedHostLine(failure));
    }
    return row;
}

void HostsSettings::edit(const std::optional<HostRecord>& record)
{
    // One editor at a time: a second press is ignored, so what has been typed is not replaced.
    if (m_editorSurface)
        return;
    QWidget* over = window();
    // An empty `record` opens the sheet for a new host. The record given is the one current at the
    // press, and later rebuilds do not reach the open sheet.
    m_editor = new HostEditorSheet(m_registry, record, [this] { closeEditor(); }, m_keyChooser);
    HostEditorSheet* sheet = m_editor;
    SettingsModalSurface::Panel panel;
    panel.closesBeside = false;
    panel.size = [sheet](QSize area) {
        // Leaves 24 points on each side: an area 1000 wide gives 440, one 400 wide gives 352, and
        // one under 48 gives 0 instead of a negative width.
        const int width = std::min(kHostEditorWidth, std::max(0, area.width() - 48));
        // heightForWidth() is -1 when nothing in the layout depends on the width; the size hint's
        // height is used then.
        return QSize(width, sheet->heightForWidth(width) > 0 ? sheet->heightForWidth(width) : sheet->sizeHint().height());
    };
    m_editorSurface = new SettingsModalSurface(sheet, [this] { closeEditor(); }, over, panel);
    m_editorSurface->show();
    m_editorSurface->raise();
    sheet->nameField()->setFocus();
}

// Both the sheet and the surface call this from their own code, so the surface is hidden now and
// deleted later. Clearing the pointers lets edit() open a new editor at once, before the old one
// is really gone.
void HostsSettings::closeEditor()
{
    if (m_editorSurface) {
        m_editorSurface->hide();
        m_editorSurface->deleteLater();
    }
    m_editorSurface = nullptr;
    m_editor = nullptr;
}

void HostsSettings::confirmRemoval(const HostRecord& record)
{
    // While one question is open, a second is not asked, even for another host.
    if (m_removal && m_removal->isVisible())
        return;
    m_removal = makeWarningAlert(QStringLiteral("Remove ") + record.displayName + u'?',
                                 QStringLiteral("Projects on this host stay in the sidebar but can't open until it is added again."),
                                 window());
    // The title contains the host's name, which the person typed; as plain text, any markup in it
    // is shown literally.
    m_removal->setTextFormat(Qt::PlainText);
    m_removal->setAttribute(Qt::WA_DeleteOnClose);
    m_removal->setWindowModality(Qt::WindowModal);
    QPushButton* remove = m_removal->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    m_removal->addButton(QMessageBox::Cancel);
    markDestructiveButtons(m_removal);
    // open() returns at once and the answer comes later, so the id is copied and `record` is not
    // used after this method ends. Only this button removes the host; Cancel just closes the
    // alert.
    connect(remove, &QAbstractButton::clicked, this, [this, id = record.id] { m_registry.remove(id); });
    m_removal->open();
}

} // namespace mirovanti
