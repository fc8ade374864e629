#pragma once

#include "app/Widgets/SettingsBlocks.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace mirovanti {

class SymbolView;

// The Shell pane: the shell terminals run, and whether the program may read
// every file of the user.
class ShellSettings : public SettingsForm {
public:
    // Asks whether the program has Full Disk Access.
    using AccessProbe = std::function<bool()>;
    // Lets the person pick a shell file; none when they cancel.
    using ShellChooser = std::function<std::optional<QString>(QWidget* parent)>;

    explicit ShellSettings(AccessProbe probe = {}, ShellChooser chooser = {}, QWidget* parent = nullptr);

    QLineEdit* shellField() const { return m_path; }
    QAbstractButton* chooseButton() const { return m_choose; }
    QLabel* accessTitle() const { return m_accessTitle; }
    QLabel* accessDetail() const { return m_accessDetail; }
    QAbstractButton* openSettingsButton() const { return m_openSettings; }
    bool hasFullDiskAccess() const { return m_hasFullDiskAccess; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pickShell();
    void showAccess();

    AccessProbe m_probe;
    ShellChooser m_chooser;
    bool m_hasFullDiskAccess;
    QLineEdit* m_path;
    QAbstractButton* m_choose;
    SymbolView* m_accessSymbol;
    QLabel* m_accessTitle;
    QLabel* m_accessDetail;
    QAbstractButton* m_openSettings;
};

} // namespace mirovanti
