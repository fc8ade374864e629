#pragma once

#include "app/Host/HostRecord.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace mirovanti {

class HostRegistry;
class SettingsModalEscape;

// The card in which a host is added or changed: its six fields checked,
// a new host's id made from its name, and the record handed to the registry.
// An edit of a connected host disconnects it first.
class HostEditorSheet : public QWidget {
public:
    // Lets the person pick a key file; none when they cancel.
    using KeyChooser = std::function<std::optional<QString>(QWidget* parent)>;

    HostEditorSheet(HostRegistry& registry, std::optional<HostRecord> original, std::function<void()> close,
                    KeyChooser chooser = {}, QWidget* parent = nullptr);
    ~HostEditorSheet() override;

    // Fills the fields from the record, once.
    void load();
    void pickKey();
    void save();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* addressField() const { return m_address; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* sshPortField() const { return m_sshPort; }
    QLineEdit* hostdPortField() const { return m_hostdPort; }
    QLineEdit* keyField() const { return m_keyPath; }
    QLabel* errorLabel() const { return m_error; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* chooseButton() const { return m_choose; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    HostRegistry& m_registry;
    std::optional<HostRecord> m_original;
    std::function<void()> m_close;
    KeyChooser m_chooser;
    bool m_loaded = false;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_user;
    QLineEdit* m_sshPort;
    QLineEdit* m_hostdPort;
    QLineEdit* m_keyPath;
    QLabel* m_error;
    QAbstractButton* m_choose;
    QAbstractButton* m_cancel;
    QAbstractButton* m_save;
    std::unique_ptr<SettingsModalEscape> m_escape;
};

} // namespace mirovanti
