/*
 * Shows and changes the desktop agent's settings: its switch, its two permissions and the Claude
 * account it bills. User input is written to AppSettings, whose changed signal leads back to
 * showSettings, so the controls follow the stored values. Signals are blocked while controls are
 * filled from the settings, which keeps that loop from writing back. Permissions come from the
 * probe, read by checkPermissions at construction, on show, after a request and on each timer tick
 * while the pane is shown.
 */
#include "app/Views/Settings/MacAgentSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/MacControl/AccessibilityBus.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Error.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The size is used for the painted circle and for the left margin that makes room for it: 7 + 9
// gives 16 pixels before the texts.
constexpr int dotSize = 7;
constexpr int dotTop = 5;

} // namespace

// An empty request means the permission cannot be asked for. That is recorded in m_canRequest
// first, because the function is moved into the click connection further down.
PermissionRow::PermissionRow(
    const QString& title, const QString& detail, std::function<void()> request, QWidget* parent)
    : QWidget(parent)
    , m_canRequest(bool(request))
{
    auto* row = new QHBoxLayout(this);
    // The dot is painted in the room left before the texts.
    row->setContentsMargins(dotSize + 9, 2, 0, 2);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(settingsLabel(title, 12, QFont::Medium, false, this));
    QLabel* about = settingsCaption(detail, this);
    texts->addWidget(about);
    row->addLayout(texts, 1);
    m_grantedLabel = settingsCaption(QStringLiteral("Granted"), this);
    m_grantedLabel->setWordWrap(false);
    row->addWidget(m_grantedLabel, 0, Qt::AlignTop);
    auto* grant = new ActionButton(QStringLiteral("Grant…"), ActionButton::Size::small, this);
    m_grant = grant;
    if (request)
        connect(grant, &QAbstractButton::clicked, this, std::move(request));
    row->addWidget(grant, 0, Qt::AlignTop);
    // Label and button are both created visible by default, so this call settles which of them
    // shows.
    setGranted(false);
}

// Shows "Granted" when granted, the button when not granted but requestable, and neither when not
// granted and nothing can be asked.
void PermissionRow::setGranted(bool granted)
{
    m_granted = granted;
    m_grantedLabel->setVisible(granted);
    m_grant->setVisible(!granted && m_canRequest);
    // The dot is painted by the row itself, so a changed state needs a repaint of its own.
    update();
}

// isVisibleTo(this) disregards whether the row itself is on screen, so the answer is right even
// before the pane is first shown.
QString PermissionRow::shownState() const
{
    if (m_grantedLabel->isVisibleTo(this))
        return m_grantedLabel->text();
    return m_grant->isVisibleTo(this) ? m_grant->text() : QString();
}

void PermissionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor off = labelColor(LabelLevel::secondary, palette());
    // Scales the label colour's own alpha, so a colour already at 0.5 is drawn at 0.2.
    off.setAlphaF(off.alphaF() * 0.4);
    painter.setBrush(m_granted ? systemColor(TintColor::green, palette()) : off);
    // The 2 matches the row's top margin, so the dot starts 7 pixels down, beside the title.
    painter.drawEllipse(QRectF(0, 2 + dotTop, dotSize, dotSize));
}

// The two functions ask the system at each call, but the session type is read once, when the probe
// is made.
MacAgentSettings::Probe MacAgentSettings::systemProbe()
{
    return { [] { return MacControl::permissions(); }, [] { MacControl::enableAccessibilityBus(); },
        QGuiApplication::platformName() == QLatin1String("xcb") };
}

MacAgentSettings::MacAgentSettings(AppSettings& settings, ClaudeProfiles& profiles, Probe probe, QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_profiles(profiles)
    , m_probe(std::move(probe))
{
    auto* panel = new SettingsGroup(QStringLiteral("Panel"),
        QStringLiteral("Push the pointer against the middle of the right edge from any app and the chat slides out. "
                       "It can open apps, read an app's controls and click them, and — as a last resort — type and "
                       "click directly."));
    // The panel controller follows the stored setting.
    m_enabled = panel->addToggle(QStringLiteral("Slide the agent out from the screen edge"));
    // The comparison avoids storing a value the settings already hold.
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_settings.macAgentEnabled() != on)
            m_settings.setMacAgentEnabled(on);
    });
    // In an X11 session m_session stays null, so users of sessionCaption() must check it.
    if (!m_probe.inX11Session) {
        m_session
            = settingsCaption(QStringLiteral("The panel needs an X11 session, so it can't slide out in this one."));
        panel->addWidget(m_session);
    }
    addSection(panel);

    auto* permissions = new SettingsGroup(QStringLiteral("Permissions"));
    // The handler uses m_grantFailure, which is created only after this row. That works because it
    // runs on a click, not during construction.
    m_accessibility = new PermissionRow(QStringLiteral("Accessibility"),
        QStringLiteral("Read other apps' controls, click them, and send keystrokes."), [this] {
            // Removes the message of an earlier attempt, so what is shown belongs to this one.
            m_grantFailure->hide();
            try {
                if (m_probe.requestAccessibility)
                    m_probe.requestAccessibility();
            } catch (const Error& error) {
                m_grantFailure->setText(error.message());
                m_grantFailure->show();
            }
            // Checked at once, whether or not the request failed, so the row need not wait for the
            // next tick.
            checkPermissions();
        });
    permissions->addWidget(m_accessibility);
    m_grantFailure = settingsCaption(QString());
    m_grantFailure->setObjectName(QStringLiteral("macAgentPane.grantFailure"));
    // Under the row's texts, past its dot.
    m_grantFailure->setContentsMargins(dotSize + 9, 0, 0, 0);
    m_grantFailure->hide();
    permissions->addWidget(m_grantFailure);
    permissions->addWidget(new SettingsLine(Qt::Horizontal, 0.08));
    // A screen is readable in an X11 session and in no other: there is nothing to ask for.
    m_screenRecording = new PermissionRow(QStringLiteral("Screen Recording"),
        QStringLiteral("Take a picture of the screen when nothing else exposes what's there."), {});
    permissions->addWidget(m_screenRecording);
    addSection(permissions);

    auto* claude = new SettingsGroup(
        QStringLiteral("Claude"), QStringLiteral("Which Claude subscription the Computer Agent bills."));
    m_account = new QComboBox;
    m_account->setMinimumWidth(220);
    // activated comes from the user's choice only, not from setCurrentIndex, so showing the stored
    // account does not store it again.
    connect(m_account, &QComboBox::activated, this, [this](int index) {
        const QString chosen = m_account->itemData(index).toString();
        // This comparison minds case while showSettings does not: choosing the row of an id stored
        // in lower case rewrites it in upper case.
        if (chosen != m_settings.macAgentProfileName())
            m_settings.setMacAgentProfileName(chosen);
    });
    claude->addLabeled(QStringLiteral("Account"), m_account);
    addSection(claude);

    // Only the interval is set here; showEvent starts the timer and hideEvent stops it.
    m_refresh.setInterval(pollMs);
    connect(&m_refresh, &QTimer::timeout, this, &MacAgentSettings::checkPermissions);
    connect(&m_settings, &AppSettings::changed, this, &MacAgentSettings::showSettings);
    connect(&m_profiles, &ClaudeProfiles::profilesChanged, this, &MacAgentSettings::fillAccounts);
    fillAccounts();
    showSettings();
    checkPermissions();
}

// Rebuilds the list from scratch, which loses the selection, so showSettings must run at the end
// to restore it. "Default" comes first and carries an empty string, and the default profile is
// stored as empty too; other profiles carry their id in upper case without braces.
void MacAgentSettings::fillAccounts()
{
    const QSignalBlocker quiet(m_account);
    m_account->clear();
    m_account->addItem(QStringLiteral("Default"), QString());
    for (const EngineProfile& profile : m_profiles.profiles())
        m_account->addItem(profile.name,
            profile.id == ClaudeProfiles::defaultProfileIdentifier
                ? QString()
                : profile.id.toString(QUuid::WithoutBraces).toUpper());
    showSettings();
}

void MacAgentSettings::showSettings()
{
    {
        // Without this, setting the switch from the settings would run the toggled handler.
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(m_settings.macAgentEnabled());
    }
    const QSignalBlocker quiet(m_account);
    const QString stored = m_settings.macAgentProfileName();
    int index = -1;
    // The first match wins, so an empty stored name selects "Default" at index 0. Without a match
    // the index stays -1.
    for (int at = 0; at < m_account->count() && index < 0; ++at)
        if (m_account->itemData(at).toString().compare(stored, Qt::CaseInsensitive) == 0)
            index = at;
    // A stored account that no longer exists selects nothing.
    m_account->setCurrentIndex(index);
}

void MacAgentSettings::checkPermissions()
{
    // Called without a test, so a probe must supply check; requestAccessibility may be left empty.
    const MacControl::Permissions granted = m_probe.check();
    m_accessibility->setGranted(granted.accessibility);
    m_screenRecording->setGranted(granted.screenRecording);
    // What the rows say, for drivers from outside the program.
    Diagnostics::note(QStringLiteral("macAgentPane.accessibility"), m_accessibility->shownState());
    // Reads the row's text after setGranted, so the note carries the new state.
    Diagnostics::note(QStringLiteral("macAgentPane.screenRecording"), m_screenRecording->shownState());
}

void MacAgentSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    Diagnostics::noteControl(QStringLiteral("macAgentPane.switch"), m_enabled);
    // The timer's first tick comes only after a full 1500 ms, so the rows are brought up to date
    // here first.
    checkPermissions();
    m_refresh.start();
}

void MacAgentSettings::resizeEvent(QResizeEvent* event)
{
    SettingsForm::resizeEvent(event);
    // A new size can move the switch, so its place is noted again.
    Diagnostics::noteControl(QStringLiteral("macAgentPane.switch"), m_enabled);
}

void MacAgentSettings::hideEvent(QHideEvent* event)
{
    SettingsForm::hideEvent(event);
    // No permissions are polled while the pane is hidden; the check in showEvent makes up for the
    // gap.
    m_refresh.stop();
}

} // namespace mirovanti
