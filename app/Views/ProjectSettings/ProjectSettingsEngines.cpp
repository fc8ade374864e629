/*
 * Draws the cards for a project's Claude, Codex and Gemini engines, the connectors switch and the
 * Brain button from what the stores hold. A change published by a store queues one rebuild, which
 * discards the widgets and has engineCard make new ones. engineCard reads a local project's
 * sign-in and usage from the profile stores, and a hosted project's account from
 * RemoteEngineAccounts. A flipped switch goes through flip, which stores the choice before the
 * tool directories are written. m_engines points at the latest widgets, so what the accessors
 * return must not be kept across a rebuild.
 */
#include "app/Views/ProjectSettings/ProjectSettingsEngines.h"

#include "core/Engines/EngineAuthStatus.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/GeminiProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Widgets/ProviderChipLogoView.h"
#include "app/Widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The order here is the order of the cards on the page. A further provider needs an entry here, a
// case in enginesLocalSignIn and a branch in enginesCardTitle, which would otherwise call it
// Gemini.
constexpr HarnessProvider kEnginesProviders[] = {HarnessProvider::claude, HarnessProvider::codex,
                                                 HarnessProvider::gemini};

QString enginesCardTitle(HarnessProvider provider)
{
    return provider == HarnessProvider::claude ? QStringLiteral("Claude")
         : provider == HarnessProvider::codex  ? QStringLiteral("Codex")
                                               : QStringLiteral("Gemini / agy");
}

QString enginesSwitchLabel(HarnessProvider provider)
{
    return provider == HarnessProvider::gemini ? QStringLiteral("Gemini") : enginesCardTitle(provider);
}

QString enginesHelpWord(HarnessProvider provider)
{
    return provider == HarnessProvider::gemini ? QStringLiteral("agy") : enginesCardTitle(provider);
}

QString enginesUnreadAccount(HarnessProvider provider)
{
    return provider == HarnessProvider::gemini ? QStringLiteral("Sign-in not reported") : QStringLiteral("Not checked");
}

// The sign-in text of a profile (none when it was never checked) and whether it is signed in.
struct EnginesSignIn {
    std::optional<QString> label;
    bool signedIn = false;
};

// Each store has its own sign-in state type, hence a template; the decay strips the const
// reference so that the nested Kind can be named. A profile without an entry gives no label, which
// engineStatus shows as "Not checked".
template <class Store>
EnginesSignIn enginesSignIn(const Store& store, const QUuid& id)
{
    const auto found = store.signInState().constFind(id);
    if (found == store.signInState().cend())
        return {};
    return {found->label(), found->kind == std::decay_t<decltype(*found)>::Kind::signedIn};
}

EnginesSignIn enginesLocalSignIn(HarnessProvider provider, const QUuid& id)
{
    switch (provider) {
    case HarnessProvider::claude: return enginesSignIn(ClaudeProfiles::shared(), id);
    case HarnessProvider::codex: return enginesSignIn(CodexProfiles::shared(), id);
    case HarnessProvider::gemini: return enginesSignIn(GeminiProfiles::shared(), id);
    }
    return {};
}

// False in doubt as well: without a target, without an account read so far, or with one that does
// not say. Comparing with true keeps an unset loggedIn from counting as signed in.
bool enginesRemoteSignedIn(const Project& project, HarnessProvider provider)
{
    const std::optional<RemoteEngineSignInTarget> target = RemoteEngineSignInTarget::forProject(project, provider);
    if (!target)
        return false;
    const std::optional<HostdEngineAccount> account =
        RemoteEngineAccounts::shared().account(target->hostID, provider, target->profile);
    return account && account->loggedIn == true;
}

// The engine's mark on a faint rounded square.
class EnginesLogoTile : public QWidget {
public:
    explicit EnginesLogoTile(HarnessProvider provider)
    {
        setFixedSize(36, 36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ProviderChipLogoView(provider, 20), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

QColor enginesStatusColor(bool signedIn, const QPalette& palette)
{
    return signedIn ? systemColor(TintColor::green, palette) : labelColor(LabelLevel::secondary, palette);
}

} // namespace

ProjectSettingsEngines::ProjectSettingsEngines(ProjectSettingsView& view, QWidget* parent)
    : SettingsForm(parent)
    , m_view(view)
    , m_projectID(view.projectID())
{
    auto* content = new QWidget;
    m_cards = new QVBoxLayout(content);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(20);
    addSection(content);

    // Every owner's change redraws the cards, once per turn of the event loop.
    const auto later = [this] {
        // The first change of a turn finds the flag down, raises it and queues the call. With
        // three signals in a row the second and third return here, and one rebuild runs.
        if (std::exchange(m_rebuildQueued, true))
            return;
        // Queued, so that a store has finished publishing before its values are read, and tied to
        // this page, so that the call is dropped if the page is destroyed first.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    };
    connect(&m_view.store(), &ProjectStore::projectsChanged, this, later);
    connect(&m_view.store(), &ProjectStore::generalChanged, this, later);
    for (HarnessProvider provider : kEnginesProviders) {
        EngineProfileStore& profiles = EngineProfileStore::of(provider);
        connect(&profiles, &EngineProfileStore::profilesChanged, this, later);
        connect(&profiles, &EngineProfileStore::signInStateChanged, this, later);
        connect(&profiles, &EngineProfileStore::usageChanged, this, later);
    }
    connect(&RemoteEngineAccounts::shared(), &RemoteEngineAccounts::changed, this, later);
    connect(&AppSettings::shared(), &AppSettings::changed, this, later);
    m_rebuildQueued = true;
    // The first drawing is not queued: the accessors look the cards up with at and need them as
    // soon as the page exists.
    rebuild();
}

void ProjectSettingsEngines::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    m_refreshedHost.reset();
    refreshAccounts();
    notePlaces();
}

// The status text keeps the colour it was given, so a new palette has to be pushed into it. The
// signedIn kept in each card picks the colour again without reading the stores.
void ProjectSettingsEngines::changeEvent(QEvent* event)
{
    SettingsForm::changeEvent(event);
    // The status dots' colours are the appearance's.
    if (event->type() == QEvent::PaletteChange)
        for (const auto& [provider, card] : m_engines)
            if (card.status)
                card.status->setColor(enginesStatusColor(card.signedIn, palette()));
}

// The widgets are looked up when the queued call runs, not when it is made, so a rebuild in
// between is met with its new widgets.
void ProjectSettingsEngines::notePlaces()
{
    // Where the engine switches and server sign-in buttons are, for drivers from outside the program,
    // once laid out.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ProjectSettingsEngines>(this)] {
            if (!self || !self->isVisible())
                return;
            Diagnostics::noteControl(QStringLiteral("place.projectSettings.openBrain"), self->m_brain);
            for (const auto& [provider, card] : self->m_engines) {
                Diagnostics::noteControl(QStringLiteral("place.projectSettings.switch.") + toString(provider),
                                         card.toggle);
                if (card.signIn)
                    Diagnostics::noteControl(QStringLiteral("place.projectSettings.signIn.") + toString(provider),
                                             card.signIn);
            }
        },
        Qt::QueuedConnection);
}

void ProjectSettingsEngines::refreshAccounts()
{
    // Once each time the page is shown and each time the project's host changes.
    const std::optional<Project> project = m_view.store().project(m_projectID);
    // A local project has no host to ask, and a hidden page waits for showEvent. The last test
    // ends the circle in which a refresh publishes a change, the change rebuilds the page and the
    // rebuild comes back here.
    if (!project || !project->hostID || !isVisible() || m_refreshedHost == project->hostID)
        return;
    // Set before the request, so that a rebuild it causes already finds the host marked.
    m_refreshedHost = project->hostID;
    // Left without a value while the host's capabilities are not known, which is different from a
    // known list that is empty.
    std::optional<QStringList> capabilities;
    if (auto* binding =
            qobject_cast<RemoteSessionBinding*>(HostRegistry::shared().sessionBindings.value(*project->hostID).data()))
        if (binding->capabilities().kind == RemoteSessionBinding::CapabilityState::Kind::known)
            capabilities = QStringList(binding->capabilities().names.cbegin(), binding->capabilities().names.cend());
    RemoteEngineAccounts::shared().refresh(*project, capabilities);
}

// For a profile "Work" that was never checked, with its headline window at 42 percent, this gives
// "Work · Not checked · 42% used". Usage without a headline adds nothing, the same as no usage at
// all.
QString ProjectSettingsEngines::engineStatus(const QString& profileName, const std::optional<QString>& signIn,
                                             const std::optional<EngineUsageState>& usage)
{
    QString status = profileName + QStringLiteral(" · ") + signIn.value_or(QStringLiteral("Not checked"));
    if (usage)
        if (const std::optional<EngineUsageWindow> headline = usage->headline())
            status += QStringLiteral(" · ") + QString::number(headline->percent) + QStringLiteral("% used");
    return status;
}

// The account's e-mail comes first, then the plan if it is signed in, then the plain sign-in
// state. Signed in without an e-mail on host build, with plan Pro and no named profile, it reads
// "build · Default · Pro", followed by the expiry notice if there is one. The caller passes the
// time, so no clock is read here.
QString ProjectSettingsEngines::remoteEngineStatus(const Project& project, HarnessProvider provider,
                                                   const RemoteEngineAccounts& accounts, const QDateTime& now)
{
    const std::optional<RemoteEngineSignInTarget> target = RemoteEngineSignInTarget::forProject(project, provider);
    if (!target)
        return QStringLiteral("Server profile");
    const std::optional<HostdEngineAccount> account = accounts.account(target->hostID, provider, target->profile);
    QString text;
    bool expiry = false;
    if (!account) {
        text = enginesUnreadAccount(provider);
    } else if (account->email) {
        text = *account->email;
        expiry = account->loggedIn == true;
    } else if (account->loggedIn == true) {
        text = account->plan.value_or(QStringLiteral("Signed in"));
        expiry = true;
    } else if (account->loggedIn == false) {
        text = QStringLiteral("Not signed in");
    } else {
        text = account->exists ? enginesUnreadAccount(provider) : QStringLiteral("Not set up");
    }
    if (expiry) {
        const std::optional<QDateTime> expires =
            account->loginExpiresAt ? LoginExpiry::date(*account->loginExpiresAt) : std::nullopt;
        if (const std::optional<QString> notice = LoginExpiry::notice(expires, now))
            text += QStringLiteral(" · ") + *notice;
    }
    return target->hostName + QStringLiteral(" · ") + target->profile.value_or(QStringLiteral("Default"))
         + QStringLiteral(" · ") + text;
}

// Chooses only wording and tint; engineCard makes the widget. For host build and a signed-out
// account the title is "Sign in on build" and the button is tinted; for a signed-in one it is
// "Sign in again" without a tint.
ProjectSettingsEngines::RemoteSignInButton
ProjectSettingsEngines::remoteSignInButton(const RemoteEngineSignInTarget& target, bool signedIn)
{
    RemoteSignInButton button;
    button.title = signedIn ? QStringLiteral("Sign in again") : QStringLiteral("Sign in on ") + target.hostName;
    button.tinted = !signedIn;
    button.help = target.hostSupportsSignIn == false
                    ? QStringLiteral("Update Mirovanti host on ") + target.hostName + QStringLiteral(" to sign in from here.")
                    : QStringLiteral("Run ") + enginesHelpWord(target.provider) + QStringLiteral("'s sign-in on ")
                          + target.hostName + QStringLiteral(" for profile ")
                          + target.profile.value_or(QStringLiteral("Default")) + QLatin1Char('.');
    return button;
}

// Throws std::out_of_range if no card was drawn for the provider, as when the project was not in
// the store when the page was built. The same goes for engineSwitch and signInButton.
ProjectSettingsStatusText* ProjectSettingsEngines::status(HarnessProvider provider) const
{
    return m_engines.at(provider).status;
}

SwitchButton* ProjectSettingsEngines::engineSwitch(HarnessProvider provider) const
{
    return m_engines.at(provider).toggle;
}

ProjectSettingsPillButton* ProjectSettingsEngines::signInButton(HarnessProvider provider) const
{
    return m_engines.at(provider).signIn;
}

void ProjectSettingsEngines::rebuild()
{
    // Lowered first, before anything here can return or publish, so that a change arriving during
    // the rebuild queues another one.
    m_rebuildQueued = false;
    const std::optional<Project> project = m_view.store().project(m_projectID);
    if (!project)
        return;
    refreshAccounts();
    // Keys stay with the page rather than falling out of a switch that is replaced.
    if (isAncestorOf(focusWidget()))
        setFocus();
    // flip comes here from the click of a switch that is itself in this layout, so the widgets
    // have to outlive the call. m_engines is emptied along with it, as its pointers would
    // otherwise outlast the widgets.
    clearProjectSettingsLayout(m_cards);
    m_engines.clear();

    m_cards->addWidget(
        settingsLabel(QStringLiteral("Switch profiles from the engine menu in the project header."), 11.5, QFont::Normal,
                      true));
    for (HarnessProvider provider : kEnginesProviders) {
        auto* card = new SettingsCard;
        card->addWidget(engineCard(*project, provider));
        m_cards->addWidget(card);
    }

    auto* connectorsCard = new QWidget;
    auto* connectorsColumn = new QVBoxLayout(connectorsCard);
    connectorsColumn->setContentsMargins(0, 0, 0, 0);
    connectorsColumn->setSpacing(8);
    auto* connectors = new SettingsCard;
    m_connectors = new SwitchButton(QStringLiteral("Profile connectors"));
    m_connectors->setChecked(project->profileConnectors == true);
    connect(m_connectors, &QAbstractButton::clicked, this,
            [this](bool on) { m_view.store().setProfileConnectors(on, m_projectID); });
    connectors->addWidget(new ProjectSettingsRow(QStringLiteral("Profile connectors"), {}, m_connectors, {.last = true}));
    connectorsColumn->addWidget(connectors);
    connectorsColumn->addWidget(settingsCaption(
        QStringLiteral("Applies to new sessions. Off keeps Mirovanti and approved project servers; Codex uses a smaller "
                       "skills catalog. Gemini / agy still inherits its profile connectors.")));
    m_cards->addWidget(connectorsCard);

    auto* brain = new SettingsCard(QStringLiteral("Brain"));
    m_brain = new ProjectSettingsPillButton(QStringLiteral("Open Brain…"));
    connect(m_brain, &QAbstractButton::clicked, this, [this] { m_view.setShowingBrain(true); });
    brain->addWidget(new ProjectSettingsRow(QStringLiteral("Mirovanti Brain"),
                                            QStringLiteral("Project knowledge and instructions"), m_brain,
                                            {.last = true}));
    m_cards->addWidget(brain);
    if (isVisible())
        notePlaces();
}

QWidget* ProjectSettingsEngines::engineCard(const Project& project, HarnessProvider provider)
{
    // rebuild emptied the map, so this makes a new entry with null pointers, and signIn stays null
    // unless a target is found below. The reference stays valid, since a std::map does not move
    // its entries.
    Card& card = m_engines[provider];
    QString statusLine;
    bool signedIn = false;
    if (project.hostID) {
        statusLine = remoteEngineStatus(project, provider, RemoteEngineAccounts::shared(),
                                        QDateTime::currentDateTimeUtc());
        signedIn = enginesRemoteSignedIn(project, provider);
    } else {
        EngineProfileStore& profiles = EngineProfileStore::of(provider);
        const EngineProfile profile = profiles.profile(project.profileID(provider));
        // Sign-in and usage are looked up by the id of the profile the store returned, so that
        // everything on the line belongs to one profile.
        const EnginesSignIn signIn = enginesLocalSignIn(provider, profile.id);
        const auto usage = profiles.usage().constFind(profile.id);
        statusLine = engineStatus(profile.name, signIn.label,
                                  usage == profiles.usage().cend() ? std::nullopt : std::optional(*usage));
        signedIn = signIn.signedIn;
    }

    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new EnginesLogoTile(provider), 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(projectSettingsPlainLabel(enginesCardTitle(provider), 13, QFont::DemiBold, false));
    card.signedIn = signedIn;
    card.status = new ProjectSettingsStatusText(statusLine, enginesStatusColor(signedIn, palette()));
    lines->addWidget(card.status);
    row->addLayout(lines, 1);

    if (const std::optional<RemoteEngineSignInTarget> target = RemoteEngineSignInTarget::forProject(project, provider)) {
        const RemoteSignInButton shape = remoteSignInButton(*target, signedIn);
        card.signIn = new ProjectSettingsPillButton(shape.title, QStringLiteral("person.badge.key"),
                                                    shape.tinted ? std::optional(Brand::accent) : std::nullopt);
        card.signIn->setToolTip(plainTooltip(shape.help));
        // The target is copied into the handler, as the one here ends with this function while the
        // button lives on.
        connect(card.signIn, &QAbstractButton::clicked, this, [this, target = *target] { m_view.setRemoteSignIn(target); });
        row->addWidget(card.signIn, 0, Qt::AlignVCenter);
    }

    card.toggle = new SwitchButton(enginesSwitchLabel(provider));
    card.toggle->setChecked(ProjectEngineRoster::isEnabled(provider, std::optional(m_projectID)));
    card.toggle->setEnabled(!ProjectEngineRoster::toggleDisabled(provider, m_projectID));
    card.toggle->setToolTip(ProjectEngineRoster::help(provider, m_projectID));
    connect(card.toggle, &QAbstractButton::clicked, this, [this, provider](bool on) { flip(provider, on); });
    row->addWidget(card.toggle, 0, Qt::AlignVCenter);
    return heading;
}

// Switching on needs no permission; switching off needs canDisable. By the time clicked arrives
// the button has already changed its own state, so when a request to switch off is refused,
// nothing is stored and the rebuild at the end puts the switch back.
void ProjectSettingsEngines::flip(HarnessProvider provider, bool on)
{
    // The last engine on stays on; the switch is disabled for it as well.
    if (ProjectStore* live = ProjectStore::current(); live && (on || ProjectEngineRoster::canDisable(provider, m_projectID)))
        live->storeAgents(provider, on, m_projectID);
    // The tools agents call say which engines the project has: written again at once.
    BrowserControlServer::shared().stageToolDirectory(m_projectID);
    BrowserControlServer::shared().projectToolDirectory(m_projectID);
    rebuild();
}

} // namespace mirovanti
