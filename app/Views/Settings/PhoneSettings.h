#pragma once

#include "app/Remote/PhoneTunnel.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimeEdit;

namespace mirovanti {

class ActionButton;
class KeychainReach;
class PhoneAuth;
class PhoneCaller;
class PhonePush;
class PhoneServer;
class PushCenter;
class Spinner;
class SwitchButton;
class SymbolView;
class ThreadWaitingNotifications;

// The Phone pane: how a paired phone reaches this computer, pairing a phone
// with a six-digit code, which notifications reach this computer and the
// phone, and the evening call. Every setting belongs to a service that stores
// it; the pane writes its switches straight into them and redraws when one
// of them changes. The countdown ticks only while a code shows.
class PhoneSettings : public SettingsForm {
public:
    struct Services {
        PhoneAuth& auth;
        PushCenter& push;
        PhoneTunnel& tunnel;
        PhonePush& alerts;
        ThreadWaitingNotifications& desktopAlerts;
        PhoneCaller& caller;
        PhoneServer& server;
        KeychainReach& keychain;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Where pkexec is looked for (the program's PATH when empty).
        QString searchPath;
    };

    // The tunnel row: its text, symbol and colour role.
    struct TunnelLine {
        QString text;
        QString symbol;
        enum class Tone { green, orange, red, secondary } tone;
        bool operator==(const TunnelLine&) const = default;
    };
    static TunnelLine tunnelLine(const PhoneTunnel::Status& status);
    // "1m 5s" for 65 seconds ahead; nothing left reads "0m 0s".
    static QString remaining(qint64 seconds);
    // "1 2 3 4 5 6".
    static QString spacedCode(const QString& code);
    // The daily wake ten minutes before the call, "HH:MM:00".
    static QString wakeTime(int hour, int minute);
    // The command a person can run themselves, and the two the Set Up button runs.
    static QString wakeCommand(int hour, int minute);
    // A shell command in lines of at most `columns` characters, broken only
    // between its words (a quoted part is one word), every line but the last
    // ending in a backslash, so that the lines pasted into a shell are one command.
    static QString wrappedCommand(const QString& command, int columns);
    static QStringList stopWakeArguments();
    static QStringList wakeArguments(int hour, int minute);

    PhoneSettings(Services services, std::function<void()> manageAccount, QWidget* parent = nullptr);
    // Over the shared services.
    explicit PhoneSettings(std::function<void()> manageAccount, QWidget* parent = nullptr);

    // What the tests and the driver press and read.
    QAbstractButton* showCodeButton() const { return m_showCode; }
    QAbstractButton* cancelCodeButton() const { return m_cancelCode; }
    QLabel* codeLabel() const { return m_code; }
    QLabel* pairingAboutLabel() const { return m_pairingAbout; }
    QLabel* keychainLabel() const { return m_keychain; }
    QLabel* countdownLabel() const { return m_countdown; }
    QLabel* addressLabel() const { return m_address; }
    QLabel* tunnelLabel() const { return m_tunnelText; }
    QLabel* socketLabel() const { return m_socket; }
    QLabel* socketFailureLabel() const { return m_socketFailure; }
    SwitchButton* desktopSwitch() const { return m_desktop; }
    SwitchButton* pushSwitch() const { return m_push; }
    const std::vector<SwitchButton*>& pushKindSwitches() const { return m_pushKinds; }
    QLabel* pushError() const { return m_pushError; }
    SwitchButton* ntfySwitch() const { return m_ntfy; }
    QAbstractButton* sendTestButton() const { return m_sendTest; }
    QAbstractButton* newTopicButton() const { return m_newTopic; }
    QLabel* testResult() const { return m_testResult; }
    QLabel* topicLabel() const { return m_topic; }
    SwitchButton* eveningSwitch() const { return m_evening; }
    QTimeEdit* timeField() const { return m_time; }
    const std::vector<QAbstractButton*>& dayButtons() const { return m_days; }
    QLineEdit* workerField() const { return m_worker; }
    QLineEdit* secretField() const { return m_secret; }
    QAbstractButton* uploadNowButton() const { return m_uploadNow; }
    QAbstractButton* callNowButton() const { return m_callNow; }
    QLabel* callStatus() const { return m_callStatus; }
    QLabel* wakeCommandLabel() const { return m_wakeCommand; }
    QAbstractButton* setUpWakeButton() const { return m_setUpWake; }
    QLabel* wakeResult() const { return m_wakeResult; }
    QAbstractButton* manageAccountButton() const { return m_manageAccount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeConnection();
    QWidget* makePairing();
    QWidget* makePush();
    QWidget* makeNtfy();
    QWidget* makeEveningCall();
    void showConnection();
    void showSocket();
    void showPairing();
    void showCountdown();
    void showPush();
    void showNtfy();
    void showEveningCall();
    void sendTest();
    void runCallerAction(bool upload);
    void setUpWake();
    void wakeFinished(bool succeeded, int hour, int minute);
    void noteControls();
    // The wake command broken to the label's width.
    void showWakeCommand();

    Services m_services;
    std::function<void()> m_openAccount;
    QTimer m_clock;

    QAbstractButton* m_manageAccount = nullptr;
    QLabel* m_address = nullptr;
    SymbolView* m_tunnelSymbol = nullptr;
    QLabel* m_tunnelText = nullptr;
    QLabel* m_socket = nullptr;
    QLabel* m_socketFailure = nullptr;
    QStackedWidget* m_pairing = nullptr;
    QLabel* m_pairingAbout = nullptr;
    QLabel* m_keychain = nullptr;
    QAbstractButton* m_showCode = nullptr;
    QAbstractButton* m_cancelCode = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_countdown = nullptr;
    SwitchButton* m_desktop = nullptr;
    SwitchButton* m_push = nullptr;
    std::vector<SwitchButton*> m_pushKinds;
    QLabel* m_pushError = nullptr;
    SwitchButton* m_ntfy = nullptr;
    QLabel* m_topic = nullptr;
    QAbstractButton* m_sendTest = nullptr;
    QAbstractButton* m_newTopic = nullptr;
    QLabel* m_testResult = nullptr;
    bool m_testing = false;
    SwitchButton* m_evening = nullptr;
    QTimeEdit* m_time = nullptr;
    std::vector<QAbstractButton*> m_days;
    QLineEdit* m_worker = nullptr;
    QLineEdit* m_secret = nullptr;
    QAbstractButton* m_uploadNow = nullptr;
    QAbstractButton* m_callNow = nullptr;
    Spinner* m_calling = nullptr;
    QLabel* m_callStatus = nullptr;
    bool m_isCalling = false;
    QLabel* m_wakeCommand = nullptr;
    QAbstractButton* m_setUpWake = nullptr;
    QLabel* m_wakeResult = nullptr;
    bool m_settingUpWake = false;
    bool m_wakeFailed = false;
};

} // namespace mirovanti
