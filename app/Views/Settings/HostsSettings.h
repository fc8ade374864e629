#pragma once

#include "app/Host/HostRecord.h"
#include "app/Views/Settings/HostEditorSheet.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QMessageBox>
#include <QPointer>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class HostPhoneRegistration;
class HostRegistry;
class HostUpdates;
class SettingsModalSurface;

// The Hosts pane: every server with its state, daemon version and update,
// and phone registration; and the actions to add, edit, remove, connect,
// disconnect and update one. It shows what the registry, the updates and the
// phone registration publish, and redraws when they do.
class HostsSettings : public SettingsForm {
public:
    HostsSettings(HostRegistry& registry, HostUpdates& updates, HostPhoneRegistration& phone,
                  HostEditorSheet::KeyChooser keyChooser = {}, QWidget* parent = nullptr);
    ~HostsSettings() override;

    // Opens the editor: to add a host, or to edit the record.
    void edit(const std::optional<HostRecord>& record);
    // Asks whether to remove the host.
    void confirmRemoval(const HostRecord& record);

    HostEditorSheet* editor() const { return m_editor; }
    // Out of line: the conversion needs the whole QMessageBox.
    QMessageBox* removal() const;
    QAbstractButton* addButton() const { return m_add; }
    // The row of a host, by its id.
    QWidget* row(const QString& id) const;

    // The About group's text, naming the SSH ports the hosts are reached on.
    static QString aboutText(const std::vector<HostRecord>& hosts);

private:
    void rebuild();
    void closeEditor();
    QWidget* makeRow(const HostRecord& record);

    HostRegistry& m_registry;
    HostUpdates& m_updates;
    HostPhoneRegistration& m_phone;
    HostEditorSheet::KeyChooser m_keyChooser;
    QPointer<QWidget> m_rows;
    QVBoxLayout* m_rowsSlot;
    QAbstractButton* m_add;
    QLabel* m_about;
    QPointer<SettingsModalSurface> m_editorSurface;
    QPointer<HostEditorSheet> m_editor;
    QPointer<QMessageBox> m_removal;
};

} // namespace mirovanti
