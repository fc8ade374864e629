/*
 * Shows the updater's state and lets the person start a check, switch automatic checks and change
 * the update server. The controls write to AppSettings, and its changed signal brings the controls
 * up to date and then calls refresh. The updater's signals call refresh too, which rewrites the
 * status line and decides whether Check Now is enabled and Reset to Default is shown. What the
 * pane displays and where Check Now sits are also noted through Diagnostics.
 */
#include "app/Views/Settings/UpdateSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"
#include "app/Style/BrandMarks.h"
#include "app/Update/AppUpdater.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/ShortenedTime.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace mirovanti {

QString UpdateSettings::statusText(const AppUpdater& updater)
{
    const AppUpdater::Phase phase = updater.phase();
    // idle and upToDate read alike: both give the time of the last check, or say that there was
    // none. failed breaks out of the switch to return the message carried by the phase itself.
    switch (phase.kind) {
    case AppUpdater::Phase::idle:
    case AppUpdater::Phase::upToDate: {
        const std::optional<QDateTime> checked = updater.lastChecked();
        if (!checked)
            return QStringLiteral("Not checked yet");
        const QLocale locale;
        // The two-argument arg fills both places in one pass, so nothing in the date text can be
        // mistaken for the second marker.
        return QStringLiteral("Last checked %1, %2")
            .arg(locale.toString(checked->date(), QStringLiteral("d MMM yyyy")),
                 shortenedTime(checked->time(), locale));
    }
    case AppUpdater::Phase::checking: return QStringLiteral("Checking…");
    case AppUpdater::Phase::available: return QStringLiteral("Version %1 is available").arg(phase.release.version);
    // Truncated, not rounded: a fraction of 0.427 shows 42, and 100 appears only once the fraction
    // reaches 1. The last percent sign has no digit after it, so arg leaves it in the text.
    case AppUpdater::Phase::downloading: return QStringLiteral("Downloading %1%").arg(int(phase.fraction * 100));
    case AppUpdater::Phase::verifying: return QStringLiteral("Checking the download…");
    case AppUpdater::Phase::readyToRelaunch: return QStringLiteral("Staged — relaunch to finish");
    case AppUpdater::Phase::failed: break;
    }
    return phase.message;
}

// Both references are kept for the signal handlers, so the settings and the updater must outlive
// the pane.
UpdateSettings::UpdateSettings(AppSettings& settings, AppUpdater& updater, QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_updater(updater)
{
    auto* version = new SettingsGroup(QStringLiteral("Version"));
    auto* product = new QWidget;
    auto* productRow = new QHBoxLayout(product);
    productRow->setContentsMargins(0, 0, 0, 0);
    productRow->setSpacing(8);
    productRow->addWidget(new BrandMark(28, product));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(settingsLabel(QStringLiteral("Mirovanti"), 13, QFont::DemiBold, false, product));
    names->addWidget(settingsLabel(QStringLiteral("Installed"), 11, QFont::Normal, true, product));
    productRow->addLayout(names);
    productRow->addStretch();
    auto* installed = new QLabel(AppUpdater::currentVersion());
    installed->setObjectName(QStringLiteral("installedVersion"));
    Diagnostics::note(QStringLiteral("updatesPane.installed"), installed->text());
    installed->setFont(monospacedFont(13));
    auto* versionRow = new QWidget;
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(product, 1);
    versionLayout->addWidget(installed);
    version->addWidget(versionRow);

    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_status = settingsCaption(QString());
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLayout->addWidget(m_status, 1);
    m_checkNow = new ActionButton(QStringLiteral("Check Now"), ActionButton::Size::regular);
    // The outcome of the check is not read here; it reaches the pane through phaseChanged.
    connect(m_checkNow, &QAbstractButton::clicked, this, [this] {
        m_updater.check(false);
        UpdateWindow::present();
    });
    statusLayout->addWidget(m_checkNow);
    // The layout can move or resize the button without refresh running, so the filter is what
    // keeps its noted position current.
    m_checkNow->installEventFilter(this);
    version->addWidget(statusRow);
    addSection(version);

    // Installing is not offered here, so the footer leaves out what installing does.
    const QString sourceFooter = QStringLiteral(
        "Downloads are checked against the SHA-256 the server recorded for them.\n"
        "Installing updates isn't offered on Linux; Mirovanti checks the update server and shows what's new.");
    auto* source = new SettingsGroup(QStringLiteral("Source"), sourceFooter);
    Diagnostics::note(QStringLiteral("updatesPane.sourceFooter"), sourceFooter);
    m_automatic = source->addToggle(QStringLiteral("Check for updates automatically"));
    // Loaded before the connection below is made, so showing the stored value does not write it
    // back.
    m_automatic->setChecked(settings.automaticUpdateChecks());
    connect(m_automatic, &QAbstractButton::toggled, this, [this](bool on) { m_settings.setAutomaticUpdateChecks(on); });
    m_server = new QLineEdit(settings.updateFeedOrigin());
    m_server->setAccessibleName(QStringLiteral("Update server"));
    m_server->setFont(monospacedFont(12));
    m_server->setFixedWidth(300);
    // Stored as typed: the feed address is derived where it is used.
    connect(m_server, &QLineEdit::textEdited, this, [this](const QString& text) { m_settings.setUpdateFeedOrigin(text); });
    source->addLabeled(QStringLiteral("Update server"), m_server);

    auto* defaultRow = new QWidget;
    auto* defaultLayout = new QHBoxLayout(defaultRow);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* defaultCaption = settingsCaption(
        QStringLiteral("Default: %1. Leave it empty to never check.").arg(AppSettings::defaultUpdateFeedOrigin()));
    defaultLayout->addWidget(defaultCaption, 1, Qt::AlignTop);
    m_reset = new ActionButton(QStringLiteral("Reset to Default"), ActionButton::Size::small);
    // The field is not touched here. The changed handler below sees the new origin, puts it into
    // the field and lets refresh hide this button.
    connect(m_reset, &QAbstractButton::clicked, this,
            [this] { m_settings.setUpdateFeedOrigin(AppSettings::defaultUpdateFeedOrigin()); });
    defaultLayout->addWidget(m_reset, 0, Qt::AlignTop);
    source->addWidget(defaultRow);
    addSection(source);

    connect(&updater, &AppUpdater::phaseChanged, this, &UpdateSettings::refresh);
    connect(&updater, &AppUpdater::lastCheckedChanged, this, &UpdateSettings::refresh);
    connect(&settings, &AppSettings::changed, this, [this](const QString& key) {
        // setChecked emits toggled only when the state really changes, and the value then written
        // is the one just read from the settings, so the two connections do not chase each other.
        if (key == QLatin1String("automaticUpdateChecks"))
            m_automatic->setChecked(m_settings.automaticUpdateChecks());
        if (key == QLatin1String("updateFeedOrigin")) {
            // After typing, field and setting already agree, and a needless setText would throw
            // the cursor to the end in the middle of a word.
            if (m_server->text() != m_settings.updateFeedOrigin())
                m_server->setText(m_settings.updateFeedOrigin());
        }
        // Comes after the field is updated, because refresh reads the field's text, not the
        // setting, to decide on Reset to Default.
        refresh();
    });
    // No signal has arrived yet, so the first status and button states are set by this call. It
    // needs every control above to exist.
    refresh();
}

void UpdateSettings::refresh()
{
    m_status->setText(statusText(m_updater));
    // Without a feed URL there is no server to ask, so the button is disabled instead of starting
    // a check.
    m_checkNow->setEnabled(m_settings.updateFeedURL().has_value());
    // The comparison is exact: a text that differs from the default only by a trailing slash still
    // offers the reset.
    m_reset->setVisible(m_server->text() != AppSettings::defaultUpdateFeedOrigin());
    Diagnostics::note(QStringLiteral("updatesPane.status"), m_status->text());
    Diagnostics::noteControl(QStringLiteral("updatesPane.checkNow"), m_checkNow);
}

bool UpdateSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Where a driver from outside clicks "Check Now".
    if (watched == m_checkNow
        && (event->type() == QEvent::Show || event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Diagnostics::noteControl(QStringLiteral("updatesPane.checkNow"), m_checkNow);
    // The filter only watches. The event goes on to the base class, whose answer decides whether
    // the button still receives it.
    return SettingsForm::eventFilter(watched, event);
}

} // namespace mirovanti
