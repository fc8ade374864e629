#pragma once

#include "app/MacControl/MacControl.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QTimer>
#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;

namespace mirovanti {

class AppSettings;
class ClaudeProfiles;
class SwitchButton;

// One permission the desktop agent needs: a dot, its title and detail, and
// "Granted" or, where it can be asked for, "Grant…".
class PermissionRow : public QWidget {
public:
    PermissionRow(
        const QString& title, const QString& detail, std::function<void()> request, QWidget* parent = nullptr);
    void setGranted(bool granted);

    bool isGranted() const { return m_granted; }
    // "Granted", "Grant…", or empty when it cannot be asked for.
    QString shownState() const;
    QAbstractButton* grantButton() const { return m_grant; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_granted = false;
    bool m_canRequest;
    QLabel* m_grantedLabel;
    QAbstractButton* m_grant;
};

// The Computer Agent pane: the switch of the screen-edge panel (which follows
// the setting), the two permissions as this system has them, checked again
// every 1.5 s while the pane is on screen, and the Claude account the agent bills.
class MacAgentSettings : public SettingsForm {
public:
    // How the permissions are read and asked for; tests stand in for it.
    struct Probe {
        std::function<MacControl::Permissions()> check;
        std::function<void()> requestAccessibility;
        bool inX11Session = false;
    };
    static Probe systemProbe();

    MacAgentSettings(
        AppSettings& settings, ClaudeProfiles& profiles, Probe probe = systemProbe(), QWidget* parent = nullptr);

    SwitchButton* enabledSwitch() const { return m_enabled; }
    QLabel* sessionCaption() const { return m_session; }
    PermissionRow* accessibilityRow() const { return m_accessibility; }
    PermissionRow* screenRecordingRow() const { return m_screenRecording; }
    // Why the last "Grant…" could not ask; hidden when it could.
    QLabel* grantFailure() const { return m_grantFailure; }
    QComboBox* accountPicker() const { return m_account; }
    bool isPolling() const { return m_refresh.isActive(); }

    static constexpr int pollMs = 1500;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkPermissions();
    void showSettings();
    void fillAccounts();

    AppSettings& m_settings;
    ClaudeProfiles& m_profiles;
    Probe m_probe;
    QTimer m_refresh;
    SwitchButton* m_enabled;
    QLabel* m_session = nullptr;
    PermissionRow* m_accessibility;
    PermissionRow* m_screenRecording;
    QLabel* m_grantFailure;
    QComboBox* m_account;
};

} // namespace mirovanti
