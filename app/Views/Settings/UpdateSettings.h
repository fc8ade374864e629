#pragma once

#include "app/Widgets/SettingsBlocks.h"

class QLabel;
class QLineEdit;

namespace mirovanti {

class ActionButton;
class AppSettings;
class AppUpdater;
class SwitchButton;

// The Updates pane: the installed version with the updater's status and
// "Check Now", whether to check by itself, and the update server.
class UpdateSettings : public SettingsForm {
public:
    UpdateSettings(AppSettings& settings, AppUpdater& updater, QWidget* parent = nullptr);

    // The one-line status of the updater.
    static QString statusText(const AppUpdater& updater);

    QLabel* status() const { return m_status; }
    ActionButton* checkNow() const { return m_checkNow; }
    SwitchButton* automaticChecks() const { return m_automatic; }
    QLineEdit* server() const { return m_server; }
    ActionButton* resetToDefault() const { return m_reset; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    AppSettings& m_settings;
    AppUpdater& m_updater;
    QLabel* m_status;
    ActionButton* m_checkNow;
    SwitchButton* m_automatic;
    QLineEdit* m_server;
    ActionButton* m_reset;
};

} // namespace mirovanti
