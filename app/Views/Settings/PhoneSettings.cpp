/*
 * Builds the settings pane for a paired phone and keeps it in step with the services behind it.
 * The constructor creates the sections, connects the services' change signals, then runs the show
 * methods once to fill the widgets. Controls write to a service, and the service's change signal
 * leads back to a show method, so the services hold the settings and the widgets mirror them. Show
 * methods that set switches block their signals, or loading a value would store it again. The five
 * main show methods end by refreshing the socket row, so the whole pane has to be built before the
 * first of them runs.
 */
#include "app/Views/Settings/PhoneSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhonePush.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Security/KeychainReach.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/System/ChildProcess.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Used for each way the setup can fail: no pkexec, a process that would not start, a refusal, or a
// failing exit code. The command it mentions is in m_wakeCommand, placed above the result label.
const QString failedWake = QStringLiteral("Couldn't set it. Run the command above in a terminal and type your password.");

// The size and weight handed to settingsLabel are only placeholders, since setFont replaces them
// with the caller's font. The secondary flag is what carries over.
QLabel* textLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent = nullptr)
{
    QLabel* label = settingsLabel(text, 11, QFont::Normal, secondary, parent);
    label->setFont(font);
    return label;
}

enum class Tone { primary, secondary, green, orange, red };

// Colours follow the light or dark palette: the pane sets them again when it changes.
void setTone(QLabel* label, Tone tone)
{
    // Dropping the label's own palette first makes it inherit again. Without this, a label that
    // was orange would stay orange when set back to primary, and the colour below would be picked
    // from an outdated palette after a switch between light and dark.
    label->setPalette(QPalette());
    label->setForegroundRole(tone == Tone::secondary ? QPalette::PlaceholderText : QPalette::WindowText);
    if (tone == Tone::primary || tone == Tone::secondary)
        return;
    // Read after the reset, so systemColor chooses its shade against the inherited palette and
    // only WindowText is overridden.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
        systemColor(tone == Tone::green ? TintColor::green : tone == Tone::orange ? TintColor::orange : TintColor::red,
            palette));
    label->setPalette(palette);
}

void setSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
}

// Mondays first whatever the locale: calendar weekday numbers, 1 being Sunday.
constexpr int weekdayOrder[] = { 2, 3, 4, 5, 6, 7, 1 };

QString weekdaySymbol(int weekday)
{
    // QLocale counts Monday as 1 and Sunday as 7, while the callers count Sunday as 1. So 1
    // becomes 7, 2 (Monday) becomes 1 and 7 (Saturday) becomes 6.
    const int qtDay = weekday == 1 ? 7 : weekday - 1;
    const QString narrow = QLocale().dayName(qtDay, QLocale::NarrowFormat);
    // Some locales (C among them) number the days: seven digits tell no day apart.
    if (!narrow.isEmpty() && narrow.front().isDigit())
        return QLocale(QLocale::English).dayName(qtDay, QLocale::NarrowFormat);
    return narrow;
}

// What a pkexec run ended as: refused when the person did not authorise it.
bool pkexecRefused(const ChildProcess::ExitStatus& status)
{
    // pkexec itself ends with 126 or 127 when authorisation was dismissed or not obtained. Other
    // non-zero codes come from the command it ran, so they don't count as a refusal here; death by
    // a signal does.
    return status.signaled || status.code == 126 || status.code == 127;
}

} // namespace

// A pure mapping from status to text, symbol and tone, with no widget involved. Its tone is the
// nested TunnelLine::Tone, which has no primary value; showConnection translates it to the Tone
// used by setTone.
PhoneSettings::TunnelLine PhoneSettings::tunnelLine(const PhoneTunnel::Status& status)
{
    using Kind = PhoneTunnel::Status::Kind;
    using Tone = TunnelLine::Tone;
    switch (status.kind) {
    case Kind::running: return { QStringLiteral("running"), QStringLiteral("checkmark.circle.fill"), Tone::green };
    case Kind::installedButStopped:
        return { QStringLiteral("installed, not running"), QStringLiteral("pause.circle.fill"), Tone::orange };
    case Kind::notInstalled:
        return { QStringLiteral("not set up"), QStringLiteral("exclamationmark.circle"), Tone::secondary };
    case Kind::unknown: return { QStringLiteral("checking…"), QStringLiteral("clock"), Tone::secondary };
    case Kind::provisioning:
        return { QStringLiteral("requesting a tunnel…"), QStringLiteral("arrow.triangle.2.circlepath"), Tone::secondary };
    case Kind::downloading:
        return { QStringLiteral("downloading cloudflared…"), QStringLiteral("arrow.down.circle"), Tone::secondary };
    case Kind::starting: return { QStringLiteral("starting…"), QStringLiteral("clock"), Tone::secondary };
    case Kind::failed:
        // The one case that uses the status message. It can be of any length, which is why the
        // label in makeConnection wraps and has a height limit.
        return { QStringLiteral("failed: ") + status.message, QStringLiteral("xmark.octagon.fill"), Tone::red };
    }
    // Reached only for a value outside the enumerators above. The switch has no default, so a
    // compiler can warn when a new kind is added without a case.
    return { QStringLiteral("checking…"), QStringLiteral("clock"), Tone::secondary };
}

QString PhoneSettings::remaining(qint64 seconds)
{
    // The countdown can tick after the expiry has passed, which gives a negative number; it then
    // stays at "0m 0s". Seconds are not padded: 299 gives "4m 59s" and 65 gives "1m 5s".
    const qint64 left = std::max<qint64>(0, seconds);
    return QStringLiteral("%1m %2s").arg(left / 60).arg(left % 60);
}

// Puts a space between characters for reading aloud or typing: "123456" becomes "1 2 3 4 5 6". An
// empty code stays empty.
QString PhoneSettings::spacedCode(const QString& code)
{
    QStringList characters;
    for (const QChar character : code)
        characters << QString(character);
    return characters.join(u' ');
}

QString PhoneSettings::wakeTime(int hour, int minute)
{
    // Ten minutes before the call, in minutes since midnight. Adding a day first keeps the value
    // positive, because % keeps the sign in C++. A call at 21:30 gives 1280, so "21:20:00"; one at
    // 00:05 gives 1435, so "23:55:00" on the evening before.
    const int wake = (hour * 60 + minute - 10 + 1440) % 1440;
    return QStringLiteral("%1:%2:00").arg(wake / 60, 2, 10, QLatin1Char('0')).arg(wake % 60, 2, 10, QLatin1Char('0'));
}

// The form a person pastes into a shell, so the calendar expression is quoted against its space
// and asterisks. wakeArguments builds the same job for pkexec; the unit name, calendar and timer
// property must stay equal in both. The job itself does nothing: what matters is that its timer
// wakes the machine.
QString PhoneSettings::wakeCommand(int hour, int minute)
{
    return QStringLiteral("sudo systemd-run --unit=mirovanti-wake --on-calendar='*-*-* %1' "
                          "--timer-property=WakeSystem=true /bin/true")
        .arg(wakeTime(hour, minute));
}

// Splits the command at spaces outside single quotes, then fills lines greedily up to the given
// number of columns. Lines are joined with a backslash and a newline, so the wrapped text still
// pastes into a shell as one command.
QString PhoneSettings::wrappedCommand(const QString& command, int columns)
{
    QStringList words;
    bool quoted = false;
    QString word;
    for (const QChar c : command) {
        // The quote toggles the state and is also kept in the word below, so '*-*-* 21:20:00'
        // remains one piece with its quotes. A line break inside it would change the argument.
        if (c == u'\'')
            quoted = !quoted;
        if (c == u' ' && !quoted) {
            words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    words << word;
    QStringList lines;
    QString line;
    for (const QString& next : std::as_const(words)) {
        // Room is kept for the backslash that ends a line.
        if (!line.isEmpty() && line.size() + 1 + next.size() + 2 > columns) {
            // With 24 columns, "sudo" and "systemd-run" fit, as 4 + 1 + 11 + 2 is 18. Adding the
            // 21 characters of "--unit=mirovanti-wake" would make 40, so the line ends here and
            // that word starts the next one after two spaces. A word too long for the width is
            // left whole on its own line.
            lines << line + QStringLiteral(" \\");
            line = QStringLiteral("  ");
        } else if (!line.isEmpty()) {
            line += u' ';
        }
        line += next;
    }
    lines << line;
    return lines.join(u'\n');
}

QStringList PhoneSettings::stopWakeArguments()
{
    // Must name the timer that wakeArguments creates: its --unit value plus ".timer". While a unit
    // of that name is loaded, systemd-run refuses to create another, so setUpWake runs this first.
    return { QStringLiteral("systemctl"), QStringLiteral("stop"), QStringLiteral("mirovanti-wake.timer") };
}

QStringList PhoneSettings::wakeArguments(int hour, int minute)
{
    // Each entry reaches the program as it stands, with no shell in between. That is why the
    // calendar has no quotes here, unlike in wakeCommand: they would become part of the
    // expression.
    return { QStringLiteral("systemd-run"), QStringLiteral("--unit=mirovanti-wake"),
        QStringLiteral("--on-calendar=*-*-* ") + wakeTime(hour, minute), QStringLiteral("--timer-property=WakeSystem=true"),
        QStringLiteral("/bin/true") };
}

// Delegates with the shared services. The members not listed, such as now and searchPath, keep
// whatever Services gives them by default; the other constructor lets a caller supply its own set.
PhoneSettings::PhoneSettings(std::function<void()> manageAccount, QWidget* parent)
    : PhoneSettings(Services { PhoneAuth::shared(), PushCenter::shared(), PhoneTunnel::shared(), PhonePush::shared(),
                        ThreadWaitingNotifications::shared(), PhoneCaller::shared(), PhoneServer::shared(),
                        KeychainReach::shared() },
          std::move(manageAccount), parent)
{
}

PhoneSettings::PhoneSettings(Services services, std::function<void()> manageAccount, QWidget* parent)
    : SettingsForm(parent)
    , m_services(std::move(services))
    , m_openAccount(std::move(manageAccount))
{
    // Its rows' switches and fields cannot shrink past a point: narrower than
    // that, the pane scrolls sideways rather than cutting them off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* account = new SettingsGroup(QStringLiteral("Account"));
    auto* manage = new ActionButton(QStringLiteral("Manage in Account"), ActionButton::Size::regular);
    m_manageAccount = manage;
    connect(manage, &QAbstractButton::clicked, this, [this] {
        // An empty function is accepted; the button then does nothing.
        if (m_openAccount)
            m_openAccount();
    });
    auto* manageRow = new QWidget;
    auto* manageLayout = new QHBoxLayout(manageRow);
    manageLayout->setContentsMargins(0, 0, 0, 0);
    manageLayout->addWidget(manage);
    manageLayout->addStretch(1);
    account->addWidget(manageRow);
    addSection(account);
    addSection(makeConnection());
    addSection(makePairing());

    auto* desktop = new SettingsGroup(QStringLiteral("Notifications on this computer"));
    m_desktop = desktop->addToggle(QStringLiteral("When a conversation needs your answer"));
    // Set before the connection below, so loading the stored value does not write it back.
    m_desktop->setChecked(m_services.desktopAlerts.enabled());
    connect(m_desktop, &QAbstractButton::toggled, this, [this](bool on) { m_services.desktopAlerts.setEnabled(on); });
    addSection(desktop);
    addSection(makePush());
    addSection(makeNtfy());
    addSection(makeEveningCall());

    // Only the interval is set here. showPairing starts the timer, and only while a code shows in
    // a visible pane.
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &PhoneSettings::showCountdown);
    connect(&m_services.auth, &PhoneAuth::pairingChanged, this, &PhoneSettings::showPairing);
    connect(&m_services.tunnel, &PhoneTunnel::changed, this, &PhoneSettings::showConnection);
    connect(&m_services.alerts, &PhonePush::changed, this, &PhoneSettings::showPush);
    connect(&m_services.push, &PushCenter::changed, this, &PhoneSettings::showNtfy);
    connect(&m_services.caller, &PhoneCaller::changed, this, &PhoneSettings::showEveningCall);
    // Goes to showPairing because a code can be asked for only while the server listens;
    // showPairing also refreshes the socket row.
    connect(&m_services.server, &PhoneServer::runningChanged, this, &PhoneSettings::showPairing);
    connect(&m_services.keychain, &KeychainReach::changed, this, &PhoneSettings::showPairing);
    // The buttons move with the rows above them, which grow and shrink as the connection changes.
    for (QWidget* moving : { static_cast<QWidget*>(m_showCode), static_cast<QWidget*>(m_cancelCode) })
        for (QWidget* widget = moving; widget && widget != this; widget = widget->parentWidget())
            widget->installEventFilter(this);
    // These come after the sections are added, since a show method reaches beyond its own section:
    // showConnection calls showSocket, which sets m_showCode from the pairing section.
    showConnection();
    showPairing();
    showPush();
    showNtfy();
    showEveningCall();
}

QWidget* PhoneSettings::makeConnection()
{
    auto* connection = new SettingsGroup(QStringLiteral("Connection"));
    // The labels of this section start empty and get their text from showConnection and
    // showSocket.
    m_address = textLabel(QString(), monospacedFont(11), false);
    setSelectable(m_address);
    connection->addLabeled(QStringLiteral("Address"), m_address);
    auto* tunnel = new QWidget;
    auto* tunnelRow = new QHBoxLayout(tunnel);
    tunnelRow->setContentsMargins(0, 0, 0, 0);
    tunnelRow->setSpacing(5);
    m_tunnelSymbol = new SymbolView(QStringLiteral("clock"), 12, tunnel);
    m_tunnelText = textLabel(QString(), systemFont(11), false, tunnel);
    m_tunnelText->setWordWrap(true);
    m_tunnelText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two lines at most, together with the width below: a long failure message wraps once and is
    // then cut off instead of stretching the row.
    m_tunnelText->setMaximumHeight(m_tunnelText->fontMetrics().lineSpacing() * 2);
    m_tunnelText->setMaximumWidth(320);
    tunnelRow->addWidget(m_tunnelSymbol, 0, Qt::AlignTop);
    tunnelRow->addWidget(m_tunnelText);
    connection->addLabeled(QStringLiteral("Tunnel"), tunnel);
    auto* socket = new QWidget;
    auto* socketColumn = new QVBoxLayout(socket);
    socketColumn->setContentsMargins(0, 0, 0, 0);
    socketColumn->setSpacing(2);
    m_socket = textLabel(QString(), systemFont(11), false, socket);
    m_socket->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    socketColumn->addWidget(m_socket);
    m_socketFailure = textLabel(QString(), systemFont(11), true, socket);
    m_socketFailure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_socketFailure->setMaximumWidth(320);
    setSelectable(m_socketFailure);
    socketColumn->addWidget(m_socketFailure);
    connection->addLabeled(QStringLiteral("Local socket"), socket);
    return connection;
}

QWidget* PhoneSettings::makePairing()
{
    auto* pair = new SettingsGroup(QStringLiteral("Pair a phone"));
    // Page 0 is the idle text with its button and page 1 the code with its countdown. showPairing
    // selects them by index, so the order of the addWidget calls matters.
    m_pairing = new QStackedWidget;
    auto* idle = new QWidget;
    auto* idleRow = new QHBoxLayout(idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    m_pairingAbout = textLabel(QString(), systemFont(11), true);
    m_pairingAbout->setWordWrap(true);
    idleRow->addWidget(m_pairingAbout, 1);
    auto* showCode = new ActionButton(QStringLiteral("Show Code"), ActionButton::Size::regular);
    m_showCode = showCode;
    // Only asks the service for a code. The page turns when pairingChanged calls showPairing, so a
    // pairing begun or ended elsewhere looks the same here. Cancel works the same way.
    connect(showCode, &QAbstractButton::clicked, this, [this] { m_services.auth.beginPairing(); });
    idleRow->addWidget(showCode);
    m_pairing->addWidget(idle);

    auto* shown = new QWidget;
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    m_code = textLabel(QString(), monospacedFont(32, QFont::DemiBold), false);
    setSelectable(m_code);
    column->addWidget(m_code);
    m_countdown = textLabel(QString(), systemFont(11), true);
    column->addWidget(m_countdown);
    auto* cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::small);
    m_cancelCode = cancel;
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_services.auth.cancelPairing(); });
    column->addWidget(cancel, 0, Qt::AlignLeft);
    m_pairing->addWidget(shown);
    pair->addWidget(m_pairing);
    // The text is fixed when the pane is built; showPairing only shows or hides the label and sets
    // its colour.
    m_keychain = textLabel(KeychainReach::unreachableText + QLatin1Char(' ') + KeychainReach::remedyText,
        systemFont(11), false);
    m_keychain->setWordWrap(true);
    pair->addWidget(m_keychain);
    return pair;
}

QWidget* PhoneSettings::makePush()
{
    auto* push = new SettingsGroup(QStringLiteral("Push notifications"));
    m_push = push->addToggle(QStringLiteral("Push notifications"));
    // The order waiting, finished, errors is relied on twice: by the arguments of setSwitches
    // below and by the array in showPush. Moving one toggle means moving it in both places.
    m_pushKinds = { push->addToggle(QStringLiteral("Needs an answer")), push->addToggle(QStringLiteral("Session finished")),
        push->addToggle(QStringLiteral("Errors and blocked agents")) };
    m_pushError = textLabel(QString(), systemFont(11), true);
    m_pushError->setWordWrap(true);
    push->addWidget(m_pushError);
    // The kinds keep their values while push is off; the service stores all four at once.
    const auto store = [this] {
        m_services.alerts.setSwitches(m_push->isChecked(), m_pushKinds[0]->isChecked(), m_pushKinds[1]->isChecked(),
            m_pushKinds[2]->isChecked());
    };
    for (SwitchButton* toggle : { m_push, m_pushKinds[0], m_pushKinds[1], m_pushKinds[2] })
        connect(toggle, &QAbstractButton::toggled, this, store);
    return push;
}

QWidget* PhoneSettings::makeNtfy()
{
    auto* ntfy = new SettingsGroup(QStringLiteral("Legacy ntfy notifications"));
    m_ntfy = ntfy->addToggle(QStringLiteral("Notify my phone when a session finishes"));
    connect(m_ntfy, &QAbstractButton::toggled, this, [this](bool on) { m_services.push.setEnabled(on); });
    ntfy->addLabeled(QStringLiteral("Delivered by"), textLabel(m_services.push.server().host(), systemFont(11), true));
    m_topic = textLabel(QString(), monospacedFont(10), false);
    setSelectable(m_topic);
    m_topic->setMaximumWidth(320);
    ntfy->addLabeled(QStringLiteral("Topic"), m_topic);
    auto* note = textLabel(QStringLiteral("The topic is the password — anyone who knows it can read your notifications. "
                                          "It is handed to the phone during pairing; you never type it."),
        systemFont(10), true);
    note->setWordWrap(true);
    ntfy->addWidget(note);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sendTest = new ActionButton(QStringLiteral("Send a Test"), ActionButton::Size::regular);
    m_sendTest = sendTest;
    // The outcome goes to m_testResult, which stays hidden until the first test has ended.
    connect(sendTest, &QAbstractButton::clicked, this, &PhoneSettings::sendTest);
    row->addWidget(sendTest);
    auto* newTopic = new ActionButton(QStringLiteral("New Topic"), ActionButton::Size::regular);
    m_newTopic = newTopic;
    connect(newTopic, &QAbstractButton::clicked, this, [this] { m_services.push.rotateTopic(); });
    row->addWidget(newTopic);
    row->addStretch(1);
    m_testResult = textLabel(QString(), systemFont(11), true);
    m_testResult->hide();
    row->addWidget(m_testResult);
    ntfy->addWidget(actions);
    return ntfy;
}

QWidget* PhoneSettings::makeEveningCall()
{
    auto* evening = new SettingsGroup(QStringLiteral("Evening call"));
    m_evening = evening->addToggle(QStringLiteral("Call my phone with the day's summary"));
    connect(m_evening, &QAbstractButton::toggled, this, [this](bool on) { m_services.caller.setEveningEnabled(on); });

    m_time = new QTimeEdit;
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    // Only a change by the person gets through to the service: showEveningCall blocks the field's
    // signals while it loads the stored time.
    connect(m_time, &QTimeEdit::timeChanged, this,
        [this](const QTime& time) { m_services.caller.setEveningTime(time.hour(), time.minute()); });
    evening->addLabeled(QStringLiteral("At"), m_time);

    auto* days = new QWidget;
    auto* dayRow = new QHBoxLayout(days);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(4);
    for (const int weekday : weekdayOrder) {
        auto* day = new QPushButton(weekdaySymbol(weekday));
        day->setCheckable(true);
        day->setFixedSize(26, 22);
        day->setFont(systemFont(11));
        // showEveningCall reads this property to tell which day a button stands for, so the
        // buttons need no table beside them.
        day->setProperty("weekday", weekday);
        day->setToolTip(QLocale().dayName(weekday == 1 ? 7 : weekday - 1));
        // A pressed button means no call on that day. The handler takes the service's current set
        // and changes one weekday in it, so the other quiet days are kept.
        connect(day, &QAbstractButton::toggled, this, [this, weekday](bool quiet) {
            QSet<int> weekdays = m_services.caller.quietWeekdays();
            if (quiet)
                weekdays.insert(weekday);
            else
                weekdays.remove(weekday);
            m_services.caller.setQuietWeekdays(weekdays);
        });
        dayRow->addWidget(day);
        m_days.push_back(day);
    }
    evening->addLabeled(QStringLiteral("Don't call on"), days);

    m_worker = new QLineEdit;
    m_worker->setFont(monospacedFont(11));
    m_worker->setPlaceholderText(HostPhoneRegistration::defaultWorkerURL);
    m_worker->setMinimumWidth(200);
    // textEdited fires for typing but not for setText, so showEveningCall can update this field
    // and the secret without a signal blocker. What is typed is passed on at each edit, not when
    // the field loses focus.
    connect(m_worker, &QLineEdit::textEdited, this, [this](const QString& text) { m_services.caller.setWorkerURL(text); });
    evening->addLabeled(QStringLiteral("Call worker"), m_worker);
    m_secret = new QLineEdit;
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setMinimumWidth(200);
    connect(m_secret, &QLineEdit::textEdited, this, [this](const QString& text) { m_services.caller.setMacSecret(text); });
    evening->addLabeled(QStringLiteral("This computer's secret"), m_secret);
    auto* note = textLabel(QStringLiteral("The summary is sealed for each phone before it leaves this computer; the "
                                          "worker only rings and relays. Phones paired before this was set up need "
                                          "pairing again."),
        systemFont(10), true);
    note->setWordWrap(true);
    evening->addWidget(note);

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* upload = new ActionButton(QStringLiteral("Upload Now"), ActionButton::Size::regular);
    m_uploadNow = upload;
    // The argument chooses the action: true uploads, false calls. Both share one busy state, so
    // neither can start while the other runs.
    connect(upload, &QAbstractButton::clicked, this, [this] { runCallerAction(true); });
    row->addWidget(upload);
    auto* call = new ActionButton(QStringLiteral("Call Now"), ActionButton::Size::regular);
    m_callNow = call;
    connect(call, &QAbstractButton::clicked, this, [this] { runCallerAction(false); });
    row->addWidget(call);
    row->addStretch(1);
    m_calling = new Spinner(14);
    m_calling->hide();
    row->addWidget(m_calling);
    m_callStatus = textLabel(QString(), systemFont(11), true);
    m_callStatus->setWordWrap(true);
    row->addWidget(m_callStatus, 1);
    evening->addWidget(actions);

    auto* wake = new QWidget;
    auto* wakeColumn = new QVBoxLayout(wake);
    wakeColumn->setContentsMargins(0, 0, 0, 0);
    wakeColumn->setSpacing(4);
    auto* wakeAbout = textLabel(
        QStringLiteral("Wake this computer before the call, so it can answer live questions too."), systemFont(11), false);
    wakeAbout->setWordWrap(true);
    wakeColumn->addWidget(wakeAbout);
    auto* commandRow = new QHBoxLayout;
    m_wakeCommand = textLabel(QString(), monospacedFont(10), false);
    // Broken between words only, here: a label would break inside an option at its hyphens.
    m_wakeCommand->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A new width changes where the command must break, so eventFilter wraps it again on each
    // resize. The ignored horizontal size hint above lets the layout make the label narrower than
    // its text.
    m_wakeCommand->installEventFilter(this);
    setSelectable(m_wakeCommand);
    commandRow->addWidget(m_wakeCommand, 1);
    auto* setUp = new ActionButton(QStringLiteral("Set Up"), ActionButton::Size::small);
    m_setUpWake = setUp;
    connect(setUp, &QAbstractButton::clicked, this, &PhoneSettings::setUpWake);
    commandRow->addWidget(setUp);
    wakeColumn->addLayout(commandRow);
    m_wakeResult = textLabel(QString(), systemFont(10), true);
    m_wakeResult->setWordWrap(true);
    setSelectable(m_wakeResult);
    // Hidden until wakeFinished has a result to show.
    m_wakeResult->hide();
    wakeColumn->addWidget(m_wakeResult);
    evening->addWidget(wake);
    return evening;
}

void PhoneSettings::showConnection()
{
    const QString host = m_services.tunnel.hostname();
    m_address->setText(host.isEmpty() ? QStringLiteral("not configured") : host);
    setTone(m_address, host.isEmpty() ? Tone::secondary : Tone::primary);
    const TunnelLine line = tunnelLine(m_services.tunnel.status());
    m_tunnelText->setText(line.text);
    m_tunnelSymbol->setName(line.symbol);
    // The two enums share names but are different types, so the value is translated by hand.
    // Anything that is not green, orange or red becomes secondary.
    const Tone tone = line.tone == TunnelLine::Tone::green ? Tone::green
        : line.tone == TunnelLine::Tone::orange           ? Tone::orange
        : line.tone == TunnelLine::Tone::red              ? Tone::red
                                                          : Tone::secondary;
    setTone(m_tunnelText, tone);
    // Has to follow setTone: the symbol takes the colour the text has just been given, read
    // through the label's foreground role, so both match in either palette.
    m_tunnelSymbol->setTint(m_tunnelText->palette().color(m_tunnelText->foregroundRole()));
    showSocket();
}

// Not published by the server: read again whenever the pane shows a change.
void PhoneSettings::showSocket()
{
    // Reads the state, port and failure from the server at each call and keeps no copy of them.
    // That makes it cheap to call from the other show methods.
    const bool listening = m_services.server.isRunning();
    m_socket->setText(listening ? QStringLiteral("listening on 127.0.0.1:%1").arg(m_services.server.port())
                                : QStringLiteral("not listening"));
    setTone(m_socket, listening ? Tone::secondary : Tone::orange);
    m_socketFailure->setText(m_services.server.failure());
    // A short reason on one line; a long one wraps within the row.
    m_socketFailure->setWordWrap(
        m_socketFailure->fontMetrics().horizontalAdvance(m_services.server.failure()) > m_socketFailure->maximumWidth());
    // A failure is shown only while the server is not listening, so a reason left from an earlier
    // attempt does not stand beside a working port.
    m_socketFailure->setVisible(!listening && !m_services.server.failure().isEmpty());
    Diagnostics::note(QStringLiteral("phonePane.socket"), m_socket->text());
    // isHidden tells whether the label itself was hidden. isVisible would also be false whenever
    // the pane is off screen, and the note would then lose a failure that still applies.
    Diagnostics::note(
        QStringLiteral("phonePane.socketFailure"), m_socketFailure->isHidden() ? QString() : m_socketFailure->text());
    // A code no phone can reach would only expire.
    m_showCode->setEnabled(listening);
}

void PhoneSettings::showPairing()
{
    const std::optional<QString>& code = m_services.auth.pairingCode();
    // Both the code and its expiry must be present; otherwise the idle page shows and the code
    // label is emptied.
    const bool shown = code && m_services.auth.pairingExpires();
    m_pairing->setCurrentIndex(shown ? 1 : 0);
    // The box is as tall as the page it shows, not as its tallest.
    for (int page = 0; page < m_pairing->count(); ++page)
        m_pairing->widget(page)->setSizePolicy(
            QSizePolicy::Preferred, page == m_pairing->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_code->setText(shown ? spacedCode(*code) : QString());
    m_keychain->setVisible(m_services.keychain.reachable() == false);
    setTone(m_keychain, Tone::orange);
    // After too many wrong codes the idle page explains why the code went away. The button beside
    // it still starts a new pairing.
    const bool guessed = m_services.auth.endedByWrongCodes();
    m_pairingAbout->setText(guessed ? QStringLiteral("Too many wrong codes. Show a new code.")
                                    : QStringLiteral("Shows a six-digit code, good for five minutes and one device."));
    setTone(m_pairingAbout, guessed ? Tone::orange : Tone::secondary);
    Diagnostics::note(QStringLiteral("phonePane.code"), m_code->text());
    // Nothing ticks while no code shows.
    if (shown && isVisible())
        m_clock.start();
    else
        m_clock.stop();
    // Filled at once, as the timer would leave the label empty or out of date for its first
    // second.
    showCountdown();
    showSocket();
    noteControls();
}

void PhoneSettings::showCountdown()
{
    const std::optional<QDateTime>& expires = m_services.auth.pairingExpires();
    // Without an expiry the old text may stay, because showPairing has already turned to the idle
    // page, where the countdown is not seen.
    if (!expires)
        return;
    // The division drops the part of a second: 299500 ms left gives 299, shown as "4m 59s". The
    // time comes from m_services.now, so it follows the clock supplied with the services.
    const QString text = QStringLiteral("Type this into the app on your phone. Expires in ")
        + remaining(m_services.now().msecsTo(*expires) / 1000) + QLatin1Char('.');
    if (m_countdown->text() != text)
        m_countdown->setText(text);
}

void PhoneSettings::showPush()
{
    // Without the blockers here and in the loop, the first setChecked that changes a switch would
    // run the store handler while the remaining switches still show old values, and those would
    // overwrite the service's settings.
    const QSignalBlocker quiet(m_push);
    m_push->setChecked(m_services.alerts.enabled());
    const bool kinds[] = { m_services.alerts.waiting(), m_services.alerts.finished(), m_services.alerts.errors() };
    for (std::size_t at = 0; at < m_pushKinds.size(); ++at) {
        const QSignalBlocker quietKind(m_pushKinds[at]);
        m_pushKinds[at]->setChecked(kinds[at]);
        // With push off the kinds are greyed out but keep their check marks, so the choice is
        // still there when push is turned on again.
        m_pushKinds[at]->setEnabled(m_services.alerts.enabled());
    }
    const std::optional<QString>& error = m_services.alerts.lastError();
    m_pushError->setText(error.value_or(QString()));
    m_pushError->setVisible(error.has_value());
    showSocket();
}

void PhoneSettings::showNtfy()
{
    {
        const QSignalBlocker quiet(m_ntfy);
        m_ntfy->setChecked(m_services.push.isEnabled());
    }
    const QString topic = m_services.push.topic();
    // Shortened in the middle to the label's maximum width, not its current one, which may not be
    // settled before the first layout. The tooltip carries the whole topic.
    m_topic->setText(m_topic->fontMetrics().elidedText(topic, Qt::ElideMiddle, m_topic->maximumWidth()));
    m_topic->setToolTip(plainTooltip(topic));
    // The m_testing flag keeps the button off while a test is under way, even if a change signal
    // brings another refresh in the meantime.
    m_sendTest->setEnabled(!m_testing && m_services.push.isEnabled());
    showSocket();
}

void PhoneSettings::showEveningCall()
{
    const PhoneCaller& caller = m_services.caller;
    {
        const QSignalBlocker quiet(m_evening);
        m_evening->setChecked(caller.eveningEnabled());
    }
    {
        // setTime emits timeChanged when the value differs, which would send the loaded time back
        // to the service.
        const QSignalBlocker quiet(m_time);
        m_time->setTime(QTime(caller.eveningHour(), caller.eveningMinute()));
    }
    for (QAbstractButton* day : m_days) {
        const QSignalBlocker quiet(day);
        day->setChecked(caller.quietWeekdays().contains(day->property("weekday").toInt()));
        // A pressed day in the accent: the style's own sunken shade is lost in a dark palette.
        QPalette colours = palette();
        if (day->isChecked()) {
            colours.setColor(QPalette::Button, colours.color(QPalette::Highlight));
            colours.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
        }
        day->setPalette(colours);
    }
    // A field the person types in keeps its cursor: only a change from elsewhere is shown.
    if (m_worker->text() != caller.workerURL())
        m_worker->setText(caller.workerURL());
    if (m_secret->text() != caller.macSecret())
        m_secret->setText(caller.macSecret());
    // Two conditions for both buttons: no action running, and a caller that reports itself
    // configured.
    const bool usable = !m_isCalling && caller.isConfigured();
    m_uploadNow->setEnabled(usable);
    m_callNow->setEnabled(usable);
    m_calling->setVisible(m_isCalling);
    // While an action runs the spinner stands in for the status, so the previous outcome is not
    // taken for the new one. With neither an error nor a result there is nothing to show.
    if (m_isCalling || (!caller.lastError() && !caller.lastResult())) {
        m_callStatus->hide();
    } else {
        // An error wins over a result when both are set, in the text as well as in the colour
        // below.
        m_callStatus->setText(caller.lastError() ? *caller.lastError() : *caller.lastResult());
        setTone(m_callStatus, caller.lastError() ? Tone::orange : Tone::secondary);
        m_callStatus->show();
    }
    showWakeCommand();
    m_setUpWake->setEnabled(!m_settingUpWake);
    showSocket();
}

void PhoneSettings::sendTest()
{
    // Set before the refresh, which then disables the button until the reply arrives.
    m_testing = true;
    showNtfy();
    // The pane is the context of the continuation, which ties the callback to the pane's lifetime
    // and thread, as it touches widgets.
    receivedBy(this, m_services.push.notifier()
        ->send(QStringLiteral("Mirovanti"), QStringLiteral("Notifications are working."), std::nullopt))
        .then(this, [this](bool sent) {
            m_testResult->setText(sent ? QStringLiteral("Sent — check your phone.")
                                       : QStringLiteral("ntfy refused it. Check the network."));
            m_testResult->show();
            // Cleared before the refresh; in the other order showNtfy would still see a test
            // running and leave the button disabled.
            m_testing = false;
            showNtfy();
        });
}

void PhoneSettings::runCallerAction(bool upload)
{
    m_isCalling = true;
    showEveningCall();
    // callNow's future is turned into one without a value, so both actions share the same
    // handling. The outcome isn't read from the future: showEveningCall takes it from the caller's
    // lastError and lastResult.
    QFuture<void> done = upload ? m_services.caller.upload(true) : QFuture<void>(m_services.caller.callNow());
    receivedBy(this, done).then(this, [this] {
            m_isCalling = false;
            showEveningCall();
        })
        .onFailed(this, [this] {
            // A failed future has to clear the flag too, or the spinner would stay and both
            // buttons would remain disabled.
            m_isCalling = false;
            showEveningCall();
        });
}

void PhoneSettings::setUpWake()
{
    // The time is taken once and passed along both steps. If the person edits it while an
    // authorisation dialog is open, the result still names the time that was scheduled.
    const int hour = m_services.caller.eveningHour();
    const int minute = m_services.caller.eveningMinute();
    // An empty list makes findExecutable search the PATH of the environment; a given searchPath
    // replaces that, split at its colons.
    const QStringList path = m_services.searchPath.isEmpty() ? QStringList() : m_services.searchPath.split(u':');
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"), path);
    if (pkexec.isEmpty()) {
        wakeFinished(false, hour, minute);
        return;
    }
    // Set only once pkexec has been found. From here each way out goes through wakeFinished, which
    // clears it and enables the button again.
    m_settingUpWake = true;
    showEveningCall();
    // Argument lists, never a shell line. A timer that is not there yet stops without harm.
    const auto run = [pkexec](const QStringList& arguments) -> ChildProcess* {
        ChildProcess::Options options;
        options.executable = pkexec;
        options.arguments = arguments;
        options.environment = ChildProcess::currentEnvironment();
        try {
            // The unique_ptr gives up ownership, so the caller must take it over. Both uses below
            // do so with setParent(this) and delete the process once it has finished.
            return ChildProcess::start(options).release();
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    ChildProcess* stop = run(stopWakeArguments());
    if (!stop) {
        wakeFinished(false, hour, minute);
        return;
    }
    stop->setParent(this);
    connect(stop, &ChildProcess::finished, this, [this, stop, run, hour, minute](ChildProcess::ExitStatus status) {
        stop->deleteLater();
        // Only a refusal ends the setup. Another failing code, such as when there is no timer to
        // stop, goes on to scheduling, which reports its own outcome.
        if (pkexecRefused(status)) {
            wakeFinished(false, hour, minute);
            return;
        }
        // Started from the first process's finished signal, so the old timer's name is free before
        // the new one asks for it. It is a second pkexec run, so authorisation may be asked for
        // again.
        ChildProcess* schedule = run(wakeArguments(hour, minute));
        if (!schedule) {
            wakeFinished(false, hour, minute);
            return;
        }
        schedule->setParent(this);
        connect(schedule, &ChildProcess::finished, this, [this, schedule, hour, minute](ChildProcess::ExitStatus ended) {
            schedule->deleteLater();
            wakeFinished(!ended.signaled && ended.code == 0, hour, minute);
        });
    });
}

// The common end of setUpWake, whether it failed early or ran to the end. It clears the busy flag
// before showEveningCall, which reads it to enable the button.
void PhoneSettings::wakeFinished(bool succeeded, int hour, int minute)
{
    m_settingUpWake = false;
    // The first five characters drop the seconds: "21:20:00" is shown as "21:20". A timer made by
    // systemd-run is transient and does not survive a restart, hence the wording.
    m_wakeResult->setText(succeeded ? QStringLiteral("Set: this computer wakes every day at %1 until it restarts.")
                                          .arg(wakeTime(hour, minute).left(5))
                                    : failedWake);
    // Remembered so that changeEvent can colour the result again without running the setup.
    m_wakeFailed = !succeeded;
    setTone(m_wakeResult, m_wakeFailed ? Tone::orange : Tone::secondary);
    m_wakeResult->show();
    showEveningCall();
}

// Called when the pairing state changes and, through eventFilter, when one of the buttons or a
// widget around it moves, resizes, shows or hides.
void PhoneSettings::noteControls()
{
    Diagnostics::noteControl(QStringLiteral("phonePane.showCode"), m_showCode);
    Diagnostics::noteControl(QStringLiteral("phonePane.cancelCode"), m_cancelCode);
}

void PhoneSettings::showWakeCommand()
{
    const PhoneCaller& caller = m_services.caller;
    // The font is monospaced, so the width of one letter gives the columns: 420 pixels at 6 per
    // letter make 70. The inner max avoids dividing by zero, and the floor of 24 below keeps a
    // label that has no real width yet from breaking after each word.
    const int columns = m_wakeCommand->width() / std::max(1, m_wakeCommand->fontMetrics().horizontalAdvance(u'm'));
    const QString shown
        = wrappedCommand(wakeCommand(caller.eveningHour(), caller.eveningMinute()), std::max(columns, 24));
    // Wrapping follows a resize and can itself change the label's height. Leaving equal text alone
    // stops that from going round again.
    if (m_wakeCommand->text() != shown)
        m_wakeCommand->setText(shown);
}

bool PhoneSettings::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_wakeCommand && type == QEvent::Resize)
        showWakeCommand();
    // The filter sits on the two pairing buttons and their parents up to the pane, because a
    // button can move on screen while its position within its own parent stays the same.
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
        noteControls();
    // Nothing is swallowed here: the base class decides, so the watched widgets still get their
    // events.
    return SettingsForm::eventFilter(watched, event);
}

void PhoneSettings::changeEvent(QEvent* event)
{
    SettingsForm::changeEvent(event);
    // A palette change can arrive while the pane is still being built. m_wakeResult is the last of
    // the labels coloured here to be created, so once it exists the others do too.
    if (event->type() != QEvent::PaletteChange || !m_wakeResult)
        return;
    showConnection();
    showPairing();
    showEveningCall();
    // Done here because showEveningCall does not touch this label; its colour is otherwise set
    // only when a setup ends.
    setTone(m_wakeResult, m_wakeFailed ? Tone::orange : Tone::secondary);
}

void PhoneSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Both calls run each time the pane appears. Later changes come in through the changed and
    // runningChanged signals connected in the constructor.
    m_services.tunnel.refresh();
    m_services.server.start();
    // Needed even if nothing changed: the pane now counts as visible, so a code that is still
    // valid gets its countdown running again.
    showPairing();
}

void PhoneSettings::hideEvent(QHideEvent* event)
{
    SettingsForm::hideEvent(event);
    // Stops only the ticking. The pairing itself goes on in the service, and showEvent picks up
    // the countdown from the stored expiry.
    m_clock.stop();
}

} // namespace mirovanti
