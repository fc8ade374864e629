/*
 * Shows a form that adds a host or edits an existing one, depending on whether an original record
 * was passed in. Fields are filled from the original on the first show, and nothing reaches the
 * registry until save has built a candidate record and found no problem with it. A problem is
 * shown in the sheet and leaves it open; success ends in the close callback. An edit of a host
 * that is connected or connecting is applied only after its disconnect completes, which can be
 * after the sheet has closed, so that step depends on the registry and not on the sheet.
 */
#include "app/Views/Settings/HostEditorSheet.h"

#include "app/Host/HostRegistry.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Settings/HostStatusParts.h"
#include "app/Views/Settings/HostsSettingsModel.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostdWire.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Blocks in a modal dialog that starts in the user's .ssh folder. Returns nothing when the dialog
// is cancelled, which callers must keep apart from an empty path.
std::optional<QString> chooseKeyFile(QWidget* parent)
{
    QFileDialog dialog(parent, QString(), QDir::home().filePath(QStringLiteral(".ssh")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Names starting with a dot are hidden on Unix-like systems, so without the Hidden flag such
    // files and folders could not be picked.
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QLineEdit* hostEditorField(const QString& label, const QString& placeholder, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setAccessibleName(label);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

// The close callback must be callable, because Cancel, Escape and a successful save all invoke it
// unchecked. An empty chooser falls back to the file dialog; passing one replaces the dialog.
HostEditorSheet::HostEditorSheet(HostRegistry& registry, std::optional<HostRecord> original, std::function<void()> close,
                                 KeyChooser chooser, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_original(std::move(original))
    , m_close(std::move(close))
    , m_chooser(chooser ? std::move(chooser) : KeyChooser(&chooseKeyFile))
{
    setFont(systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(settingsLabel(m_original ? QStringLiteral("Edit Host") : QStringLiteral("Add Host"), 15,
                                    QFont::DemiBold, false, this));

    auto* form = new QFormLayout;
    form->setSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = hostEditorField(QStringLiteral("Name"), QStringLiteral("OVH Rise-S"), {}, this);
    m_address = hostEditorField(QStringLiteral("Address"), QStringLiteral("host or ssh-config alias"), {}, this);
    m_user = hostEditorField(QStringLiteral("User"), QStringLiteral("ubuntu"), {}, this);
    // The two ports start with working defaults for a new host; when editing, load replaces them
    // with the record's own.
    m_sshPort = hostEditorField(QStringLiteral("SSH port"), {}, QStringLiteral("22"), this);
    m_hostdPort = hostEditorField(QStringLiteral("hostd port"), {}, QString::number(HostdWire::defaultPort), this);
    m_keyPath = hostEditorField(QStringLiteral("SSH key"), QStringLiteral("Optional"), {}, this);
    m_keyPath->setFont(monospacedFont(13));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Address"), m_address);
    form->addRow(QStringLiteral("User"), m_user);
    form->addRow(QStringLiteral("SSH port"), m_sshPort);
    form->addRow(QStringLiteral("hostd port"), m_hostdPort);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_keyPath, 1);
    m_choose = new ActionButton(QStringLiteral("Choose…"), ActionButton::Size::regular, this);
    connect(m_choose, &QAbstractButton::clicked, this, &HostEditorSheet::pickKey);
    keyRow->addWidget(m_choose);
    form->addRow(QStringLiteral("SSH key"), keyRow);
    column->addLayout(form);

    m_error = new TintedLabel({}, TintColor::orange, 11, this);
    m_error->setWordWrap(true);
    // Takes no room until save finds a problem.
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_close(); });
    auto* save = new ActionButton(QStringLiteral("Save"), ActionButton::Size::regular, this);
    save->setAccent();
    m_save = save;
    connect(m_save, &QAbstractButton::clicked, this, &HostEditorSheet::save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Escape ends typing first, then cancels; it never reaches the settings behind.
    m_escape = std::make_unique<SettingsModalEscape>(this, [this] { m_close(); }, SettingsModalEscape::Field::closes);
    // Return and the keypad's Enter are separate keys in Qt, so each gets a shortcut. The context
    // limits both to when the focus is in this sheet.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* submit = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(submit, &QShortcut::activated, this, &HostEditorSheet::save);
    }
}

// Defined here, where the type behind m_escape is complete, as its unique_ptr needs in order to
// delete it.
HostEditorSheet::~HostEditorSheet() = default;

void HostEditorSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void HostEditorSheet::load()
{
    // The exchange marks the form as loaded on the very first show, for a new host too. Later
    // shows return here, so hiding and showing the sheet again keeps what was typed.
    if (std::exchange(m_loaded, true) || !m_original)
        return;
    m_name->setText(m_original->displayName);
    m_address->setText(m_original->address);
    m_user->setText(m_original->user);
    m_sshPort->setText(QString::number(m_original->sshPort));
    m_hostdPort->setText(QString::number(m_original->hostdPort));
    // A record without a key shows as an empty field, and save turns an empty field back into no
    // key, so the round trip leaves the record equal.
    m_keyPath->setText(m_original->sshKeyPath.value_or(QString()));
}

void HostEditorSheet::pickKey()
{
    // A cancelled choice leaves the typed path as it was.
    if (const std::optional<QString> path = m_chooser(this))
        m_keyPath->setText(*path);
}

void HostEditorSheet::save()
{
    using namespace HostsSettingsModel;
    HostRecord candidate;
    // A new host has no id yet and is validated without one; it gets its id just before it is
    // added. An edited host keeps its id even when renamed, since the registry is addressed by it.
    candidate.id = m_original ? m_original->id : QString();
    candidate.displayName = trimBlanks(m_name->text());
    // The form has no field for the transport, so an edit must carry it over or it would be reset.
    candidate.transport = m_original ? m_original->transport : HostTransport::ssh;
    candidate.address = trimBlanks(m_address->text());
    candidate.user = trimBlanks(m_user->text());
    candidate.sshPort = parsePort(m_sshPort->text());
    candidate.hostdPort = parsePort(m_hostdPort->text());
    const QString key = trimBlanks(m_keyPath->text());
    // A field of blanks only counts as no key, not as a key with an empty path.
    candidate.sshKeyPath = key.isEmpty() ? std::nullopt : std::optional(key);

    // What the file cannot hold would be listed and then gone at the next start.
    std::optional<QString> problem = m_registry.saveRefusal();
    // A refusal by the registry comes first: while it stands, correcting a field would not help,
    // so field problems are reported only without it.
    if (!problem)
        problem = validate(candidate);
    if (problem) {
        // The sheet stays open with its text intact, and the message remains until another save
        // replaces it or closes the sheet.
        m_error->setText(*problem);
        m_error->show();
        return;
    }
    if (m_original) {
        // Saving without a change must not drop a live connection, so this check comes before the
        // disconnect below.
        if (candidate == *m_original) {
            m_close();
            return;
        }
        const auto state = m_registry.states.value(candidate.id).kind;
        if (state == HostConnectionState::Kind::connecting || state == HostConnectionState::Kind::connected) {
            // The registry never holds the new record while the old connection is open.
            QPointer<HostRegistry> registry(&m_registry);
            // The sheet closes right after this, so the continuation runs in the registry's
            // context and captures a copy of the candidate and a guarded pointer, nothing of the
            // sheet. Until the disconnect completes, the registry still lists the old record.
            receivedBy(&m_registry, m_registry.disconnect(candidate.id)).then(&m_registry, [registry, candidate] {
                if (registry)
                    registry->update(candidate);
            });
        } else {
            // With no connection open or being opened there is nothing to wait for, and the record
            // is replaced at once.
            m_registry.update(candidate);
        }
        m_close();
        return;
    }
    // The id is made from the display name with the ids in use passed along, so that two hosts of
    // the same name can be told apart. It is done last, when the candidate is known to be
    // accepted.
    candidate.id = makeID(candidate.displayName, m_registry.takenIDs());
    m_registry.add(candidate);
    m_close();
}

void HostEditorSheet::paintEvent(QPaintEvent*) { paintPanelCard(*this); }

} // namespace mirovanti
