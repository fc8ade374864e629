/*
 * Holds the state and widgets of a form with two modes, existing folder and new project, together
 * with the overlay that carries it. The mode, the chosen host, the checking flag and the note and
 * error texts are plain members of the sheet, beside the child widgets that make up the form.
 * Accessors hand out those live widgets, and the ones about the host are passed on from a single
 * HostPickerRow. The overlay builds on SheetOverlay and narrows its generic sheet to this type.
 */
#pragma once

#include "app/Host/HostRecord.h"
#include "app/Views/RemoteProjects/AddRemoteProjectModel.h"
#include "app/Views/Settings/HostPickerRow.h"
#include "app/Views/Sheets/SheetOverlay.h"

#include <QObject>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace mirovanti {

class HostRegistry;
class ProjectStore;
class SegmentedControl;
class SettingsModalEscape;
class SymbolView;

// The card that adds a project living on a server: a folder that exists
// there, or a new project folder with a git repository made there. The
// project goes to the store, into the area it was opened for.
class AddRemoteProjectSheet : public QWidget {
public:
    AddRemoteProjectSheet(ProjectStore& store, HostRegistry& registry, std::optional<QUuid> areaID,
                          std::function<void()> dismiss, QWidget* parent = nullptr);
    // Declared here and defined elsewhere because m_escape is a unique_ptr to a type that is only
    // forward-declared in this header; an inline or defaulted destructor here would need the
    // complete type.
    ~AddRemoteProjectSheet() override;

    // Hands out a reference to the member, not a copy, so a caller that keeps it sees later
    // changes and must not hold it past the sheet's life.
    const std::optional<QString>& hostID() const { return m_hostID; }
    void chooseHost(const QString& id);
    AddRemoteProjectModel::Mode mode() const { return m_mode; }
    void setMode(AddRemoteProjectModel::Mode mode);
    bool isChecking() const { return m_checking; }
    bool canAdd() const;
    // The folder a new project gets; none while the name has no slug.
    std::optional<QString> newPath() const;

    void add();
    void create();

    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    QAbstractButton* openSettingsButton() const { return m_openSettings; }
    SegmentedControl* modePicker() const { return m_modes; }
    // This and the next three accessors go through m_hostRow, so they may be called only once that
    // row exists.
    QComboBox* hostPicker() const { return m_hostRow->picker(); }
    QLabel* hostStatusLabel() const { return m_hostRow->statusLabel(); }
    QAbstractButton* connectButton() const { return m_hostRow->connectButton(); }
    SymbolView* connectedMark() const { return m_hostRow->connectedMark(); }
    QLineEdit* pathField() const { return m_path; }
    QLineEdit* existingNameField() const { return m_existingName; }
    QLineEdit* nameField() const { return m_newName; }
    QLineEdit* locationField() const { return m_location; }
    QLabel* folderLabel() const { return m_folder; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* noteLabel() const { return m_note; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* confirmButton() const { return m_confirm; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const HostRecord* selected() const;
    HostConnectionState::Kind selectedState() const;
    QString prefillKey() const;
    void refresh();
    void prefill();
    void confirm();
    void setName(const QString& name);

    // Store and registry are held by reference and not owned, so both must outlive the sheet.
    ProjectStore& m_store;
    HostRegistry& m_registry;
    std::optional<QUuid> m_areaID;
    std::function<void()> m_dismiss;
    std::optional<QString> m_hostID;
    AddRemoteProjectModel::Mode m_mode = AddRemoteProjectModel::Mode::existing;
    std::optional<QString> m_noteText;
    std::optional<QString> m_errorText;
    bool m_checking = false;
    bool m_shown = false;
    std::optional<QString> m_prefilledFor;
    int m_prefillRun = 0;

    // None of these widget pointers has a default value, so the constructor must set them before
    // an accessor reads one.
    QLabel* m_title;
    QWidget* m_noHosts;
    QLabel* m_hint;
    QAbstractButton* m_openSettings;
    QWidget* m_body;
    SegmentedControl* m_modes;
    HostPickerRow* m_hostRow;
    QFormLayout* m_form;
    QLineEdit* m_newName;
    QLineEdit* m_location;
    QLabel* m_folder;
    QLineEdit* m_path;
    QLineEdit* m_existingName;
    QLabel* m_error;
    QLabel* m_note;
    QAbstractButton* m_cancel;
    QAbstractButton* m_confirm;
    std::unique_ptr<SettingsModalEscape> m_escape;
};

// The card over the main window while the store presents it.
class AddRemoteProjectOverlay : public SheetOverlay {
public:
    AddRemoteProjectOverlay(ProjectStore& store, HostRegistry& registry, QWidget* host);

    // The cast is unchecked: it holds only while the sheet given to SheetOverlay is an
    // AddRemoteProjectSheet. A null base pointer stays null.
    AddRemoteProjectSheet* sheet() const { return static_cast<AddRemoteProjectSheet*>(SheetOverlay::sheet()); }
};

} // namespace mirovanti
