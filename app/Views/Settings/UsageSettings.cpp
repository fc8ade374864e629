/*
 * Offers the usage sharing switch with its account and sync state, or just a notice while
 * development features are off. The widgets are built once; showState copies the state of the
 * settings, the sync and the cloud into them and runs again when one of these reports a change.
 * The switch and the buttons act on the sync or the cloud directly and leave it to those signals
 * to show the effect. The pane asks the cloud to refresh at most once in its life, when it is
 * first on screen with the features on.
 */
#include "app/Views/Settings/UsageSettings.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Style/SystemStyle.h"
#include "app/Usage/UsageSync.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace mirovanti {

// The three references are used by handlers throughout the pane's life, so their objects must
// outlive it.
UsageSettings::UsageSettings(UsageSync& sync, BrisentaCloud& cloud, AppSettings& settings, QWidget* parent)
    : SettingsForm(parent)
    , m_sync(sync)
    , m_cloud(cloud)
    , m_settings(settings)
{
    auto* notice = new SettingsGroup;
    notice->addWidget(settingsCaption(QStringLiteral("Usage sharing is a development feature.")));
    // This group and the sharing group both stay in the form; showState makes exactly one of them
    // visible.
    m_notice = notice;
    addSection(notice);

    auto* sharing = new SettingsGroup;
    m_sharing = sharing;
    m_toggle = sharing->addToggle(QStringLiteral("Share usage analytics"));
    // Meant for the person's presses: showState blocks this signal while it sets the switch
    // itself.
    connect(m_toggle, &SwitchButton::toggled, this, [this](bool on) { m_sync.setEnabled(on); });
    sharing->addWidget(settingsCaption(QStringLiteral(
        "Share token counts, API-equivalent cost, active time, model, Brain role and project folder name with the "
        "Mirovanti owner. Prompts, code, responses and full paths are never uploaded.")));
    sharing->addWidget(settingsCaption(QStringLiteral(
        "Only requests after enabling are shared, including supported CLI sessions outside Mirovanti. Re-enabling "
        "starts a new period; existing history is never uploaded.")));

    auto* accountRow = new QWidget;
    auto* accountLayout = new QHBoxLayout(accountRow);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    m_account = settingsLabel(QString(), 13, QFont::Normal, false);
    m_account->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_signIn = new ActionButton(QStringLiteral("Sign in to Brisenta"), ActionButton::Size::regular);
    connect(m_signIn, &QAbstractButton::clicked, this, [this] {
        // The callback holds the UsageSync and not the pane, because the pane may be gone before
        // sign-in ends: the settings window deletes it when another one is selected. m_sync is a
        // reference, so this is the address of the object itself, not of a member.
        UsageSync* usage = &m_sync;
        m_cloud.signIn([usage] { usage->syncNow(); });
    });
    accountLayout->addWidget(m_account);
    accountLayout->addWidget(m_signIn);
    accountLayout->addStretch();
    sharing->addWidget(accountRow);

    m_status = settingsCaption(QString());
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setAccessibleName(QStringLiteral("Status"));
    // The status is read, not secondary.
    m_status->setForegroundRole(QPalette::WindowText);
    sharing->addWidget(m_status);

    auto* syncRow = new QWidget;
    auto* syncLayout = new QHBoxLayout(syncRow);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    m_syncNow = new ActionButton(QStringLiteral("Sync now"), ActionButton::Size::regular);
    connect(m_syncNow, &QAbstractButton::clicked, this, [this] { m_sync.syncNow(); });
    syncLayout->addWidget(m_syncNow);
    syncLayout->addStretch();
    sharing->addWidget(syncRow);

    sharing->addWidget(settingsCaption(QStringLiteral(
        "Syncs every 5 minutes; offline uploads retry automatically. Claude, Codex and Gemini CLI JSONL profiles are "
        "included. Gemini cost and agy usage: N/A. Unmatched Brain roles appear as unknown.")));
    m_failure = settingsCaption(QString());
    sharing->addWidget(m_failure);
    addSection(sharing);

    connect(&m_sync, &UsageSync::enabledChanged, this, &UsageSettings::showState);
    connect(&m_sync, &UsageSync::statusChanged, this, &UsageSettings::showState);
    connect(&m_cloud, &BrisentaCloud::changed, this, &UsageSettings::showState);
    connect(&m_settings, &AppSettings::changed, this, [this](const QString& key) {
        // Covers a pane already on screen when the features are switched on, as no show event
        // follows then; a hidden pane is left to showEvent. Both share m_refreshed: opened with
        // the features off, then switched on, off and on again, the pane refreshes the cloud once.
        if (key == QLatin1String("mirovanti.devFeatures")) {
            showState();
            if (isVisible() && m_settings.devFeaturesEnabled() && !m_refreshed) {
                m_refreshed = true;
                m_cloud.refresh();
            }
        }
    });
    // Also sets the accessible name, which the settings window reads as soon as it has built the
    // pane.
    showState();
}

void UsageSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // A note taken while the pane was hidden carried no switch, so it is repeated now.
    noteForDriver();
    // The account row shows whose the stored token is.
    if (!m_refreshed && m_settings.devFeaturesEnabled()) {
        m_refreshed = true;
        m_cloud.refresh();
    }
}

void UsageSettings::resizeEvent(QResizeEvent* event)
{
    SettingsForm::resizeEvent(event);
    // A new size can move the switch without showState running.
    noteForDriver();
}

// Where the switch is and what the status says, for a driver from outside.
void UsageSettings::noteForDriver()
{
    // isVisible is true only when the parents are shown as well, so the call made during
    // construction notes no control even if sharing is offered.
    Diagnostics::noteControl(QStringLiteral("usageSharingSwitch"), m_sharing->isVisible() ? m_toggle : nullptr);
    Diagnostics::note(QStringLiteral("usageSharingStatus"), m_sync.status());
}

void UsageSettings::showState()
{
    const bool offered = m_settings.devFeaturesEnabled();
    // The settings window notes the pane by this name.
    setAccessibleName(offered ? QStringLiteral("Share usage analytics")
                              : QStringLiteral("Usage sharing is a development feature."));
    m_notice->setVisible(!offered);
    m_sharing->setVisible(offered);
    {
        // Without the blocker setChecked could emit toggled, and merely showing the state would
        // call setEnabled on the sync. The braces lift the block right after.
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(m_sync.enabled());
    }
    // With no account the label is hidden and the sign-in button takes its place. The button is
    // disabled while the cloud is working, so a second sign-in cannot be started from here
    // meanwhile.
    const auto& account = m_cloud.account();
    m_account->setVisible(account.has_value());
    if (account)
        m_account->setText(QStringLiteral("Brisenta: ") + account->name + QStringLiteral(" · ") + account->email);
    m_signIn->setVisible(!account);
    m_signIn->setEnabled(!m_cloud.isWorking());
    m_status->setText(m_sync.status());
    m_syncNow->setEnabled(m_sync.enabled());
    m_failure->setVisible(m_cloud.failure().has_value());
    if (const auto& failure = m_cloud.failure()) {
        m_failure->setText(*failure);
        // The red is looked up on each run from the label's current palette. A label draws its
        // text in the colour of its foreground role, so that role must be WindowText for the red
        // to show.
        QPalette palette = m_failure->palette();
        palette.setColor(QPalette::WindowText, systemColor(TintColor::red, palette));
        m_failure->setPalette(palette);
        m_failure->setForegroundRole(QPalette::WindowText);
    }
    // Comes last, because the note depends on the visibility set above.
    noteForDriver();
}

} // namespace mirovanti
