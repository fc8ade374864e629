/*
 * Shows one engine's account for the workspace's project as a small capsule button, with the
 * account name beside the mark if asked for. The pill keeps no account data: each paint looks up
 * the profile, sign-in state and usage again, from the remote accounts for a project on a server
 * and from the profile stores for a local one. A click builds a fresh menu with the account
 * picker, the usage limits and the session's cost, plus a footer for remote projects. Choices made
 * there come back through callbacks to choose(), signIn() or signInOnServer().
 */
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/AccountPickers/EngineAccountPickers.h"
#include <QMainWindow> // AppWindows keeps a pointer to one
#include "app/Widgets/AppWindows.h"
#include "app/Diagnostics/Diagnostics.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/EngineProfiles.h"
#include "app/Style/SystemStyle.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Brand.h"
#include "app/Views/SessionPane/EngineAccountBadges.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Views/Workspace/RemoteAccountStatus.h"
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"
#include "app/Views/SessionPane/SessionUsageBadge.h"

#include <QShowEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace mirovanti {

namespace {

// Side of the square mark. sizeHint() and paintEvent() both count with it, so the width asked for
// matches what is drawn.
constexpr qreal accountPillMark = 15;

QString accountsWindowIdentifier(HarnessProvider provider)
{
    return toString(provider) + QStringLiteral("-accounts");
}

// Used for measuring in sizeHint() as well as for drawing; with two different fonts the text could
// be cut short or leave a gap.
QFont accountPillFont() { return systemFont(11.5, QFont::Medium); }

// Returns a copy of the stored state, or nothing when the store has no entry for this profile.
template <class Store>
std::optional<typename Store::SignInState> accountSignIn(const Store& store, const QUuid& id)
{
    const auto found = store.signInState().constFind(id);
    return found == store.signInState().cend() ? std::nullopt : std::optional(*found);
}

} // namespace

EngineAccountPill::EngineAccountPill(ProjectWorkspace& workspace, HarnessProvider provider, bool showsName,
                                     QWidget* parent)
    : QAbstractButton(parent)
    , m_workspace(workspace)
    , m_provider(provider)
    , m_showsName(showsName)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sets the tool tip and accessible name before the first paint. logo() asks the workspace for
    // its project, so the workspace must be able to answer by now.
    showLogo(logo());
    connect(this, &QAbstractButton::clicked, this, &EngineAccountPill::openPopover);
}

QString EngineAccountPill::summary(const EngineAccountLogoContent& logo) const
{
    // A server the Hosts list lacks is what there is to say, not a sign-in or its usage.
    const auto project = m_workspace.project();
    if (const auto status = project ? RemoteAccountStatus::of(m_provider, *project) : std::nullopt; status && !status->record)
        return label(m_provider) + QStringLiteral(" — ") + HostRegistry::unlistedText;
    return logo.summary();
}

// Tried in order: no project gives an empty string, a remote project its status text, a signed-in
// local Claude account the profile name with its email, and anything else the profile name alone.
QString EngineAccountPill::accountName() const
{
    const auto project = m_workspace.project();
    if (!project)
        return {};
    EngineProfileStore& store = EngineProfileStore::of(m_provider);
    const EngineProfile profile = store.profile(project->profileID(m_provider));
    // Only Claude on a listed server puts the profile name in front: a profile "Work" with the
    // detail "Ready" reads "Work · Ready". Otherwise the detail stands alone.
    if (const auto status = RemoteAccountStatus::of(m_provider, *project))
        return m_provider == HarnessProvider::claude && status->record ? profile.name + QStringLiteral(" · ") + status->detail()
                                                                       : status->detail();
    if (m_provider == HarnessProvider::claude) {
        const auto state = accountSignIn(ClaudeProfiles::shared(), profile.id);
        // The account and its email may each be missing even when signed in; the profile name is
        // then shown without them.
        if (state && state->kind == ClaudeSignInState::Kind::signedIn && state->account && state->account->email)
            return profile.name + QStringLiteral(" · ") + *state->account->email;
    }
    return profile.name;
}

bool EngineAccountPill::isSignedIn() const
{
    const auto project = m_workspace.project();
    if (!project)
        return false;
    // Decided before any local state is read, because a local sign-in says nothing about the
    // account on the server. A server that isn't connected counts as signed out, whatever account
    // was last known.
    if (const auto status = RemoteAccountStatus::of(m_provider, *project))
        return status->connected && status->account && status->account->loggedIn == true;
    const QUuid id = EngineProfileStore::of(m_provider).profile(project->profileID(m_provider)).id;
    switch (m_provider) {
    case HarnessProvider::claude: {
        const auto state = accountSignIn(ClaudeProfiles::shared(), id);
        return state && state->kind == ClaudeSignInState::Kind::signedIn;
    }
    case HarnessProvider::codex: {
        const auto state = accountSignIn(CodexProfiles::shared(), id);
        return state && state->kind == CodexSignInState::Kind::signedIn;
    }
    case HarnessProvider::gemini: break;
    }
    // agy tells no sign-in state of its own: its usage says whether it answers.
    const auto usage = usageState();
    // Usage that is missing, still loading or failed therefore makes the Gemini pill show as
    // signed out.
    return usage && usage->kind == EngineUsageState::Kind::loaded;
}

// Nothing is returned when no usage is on record for the account; loading and failure are entries
// of their own kind, which usageNote() turns into words.
std::optional<EngineUsageState> EngineAccountPill::usageState() const
{
    const auto project = m_workspace.project();
    if (!project)
        return std::nullopt;
    if (project->hostID) {
        // The name is part of the lookup key along with the host and the engine, so all three must
        // match. Gemini's entry is looked up without a name.
        const std::optional<QString> profile = m_provider == HarnessProvider::gemini
            ? std::nullopt
            : RemoteEngineAccounts::liveProfileName(m_provider, *project);
        const auto& usage = RemoteEngineAccounts::shared().usage();
        const auto found = usage.constFind(RemoteEngineAccounts::Key {*project->hostID, toString(m_provider), profile});
        return found == usage.cend() ? std::nullopt : std::optional(*found);
    }
    // Local usage is keyed by profile id, so the project's choice is first resolved to a profile
    // of the store.
    EngineProfileStore& store = EngineProfileStore::of(m_provider);
    const auto found = store.usage().constFind(store.profile(project->profileID(m_provider)).id);
    return found == store.usage().cend() ? std::nullopt : std::optional(*found);
}

// Gives the text shown in place of numbers. Loaded usage needs none, and neither does an account
// without any entry; every other kind falls back to a fixed sentence if it has no message.
std::optional<QString> EngineAccountPill::usageNote() const
{
    const auto usage = usageState();
    if (!usage)
        return std::nullopt;
    if (usage->kind == EngineUsageState::Kind::loading)
        return QStringLiteral("Loading usage limits…");
    if (usage->kind == EngineUsageState::Kind::loaded)
        return std::nullopt;
    return usage->message().value_or(QStringLiteral("Usage limits unavailable"));
}

// Put together anew on each call from the project as it is now. Without a project the profile name
// stays empty and the pill counts as signed out.
EngineAccountLogoContent EngineAccountPill::logo() const
{
    EngineAccountLogoContent logo;
    logo.provider = m_provider;
    if (const auto project = m_workspace.project())
        logo.profileName = EngineProfileStore::of(m_provider).profile(project->profileID(m_provider)).name;
    logo.isSignedIn = isSignedIn();
    // The current time goes in with the usage, so the limits are worked out for this moment rather
    // than for when they were fetched.
    logo.usage = UsageLimit::engine(usageState(), QDateTime::currentDateTimeUtc());
    logo.usageNote = usageNote();
    return logo;
}

void EngineAccountPill::choose(const QUuid& profileID, EngineProfileSwitch::Scope scope)
{
    EngineProfileStore& profiles = EngineProfileStore::of(m_provider);
    // The default profile is passed on as no id at all; any other profile goes by its own id.
    const std::optional<QUuid> id = profileID == profiles.defaultProfileID() ? std::nullopt : std::optional(profileID);
    ProjectEngineChoice::setProfile(m_workspace.store(), m_provider, id, m_workspace.projectID(), true, scope);
}

// Returns a picker without a parent; openPopover() hands it to a QWidgetAction, which then owns
// it.
QWidget* EngineAccountPill::makePicker(const Project& project)
{
    // The callbacks below hold this guarded pointer instead of "this", so one that runs after the
    // pill is gone does nothing.
    const QPointer<EngineAccountPill> pill(this);
    const HarnessProvider provider = m_provider;
    EngineProfileStore& store = EngineProfileStore::of(provider);
    // The three field types differ in their account type but share these members, so one generic
    // lambda fills them all. It captures by reference because it runs only within this call; the
    // callbacks it stores outlive the call and must keep capturing copies.
    const auto fill = [&](auto fields) {
        fields.profiles = store.profiles();
        // The profile actually shown by the session wins; the project's own choice is used when
        // there is none.
        fields.activeID = HarnessSession::shownProfileID(provider, project)
                              .value_or(store.profile(project.profileID(provider)).id);
        const auto target = project.profileID(provider);
        // Both checks must find nothing to switch; a pending switch in either one is enough to
        // make this false.
        fields.isCurrentProvider = !HarnessSession::needsProfileSwitch(provider, target, project)
                                && !HarnessSession::projectNeedsProfileSwitch(provider, target, project);
        // Read when a row is chosen, from the project as it is then.
        fields.switchImpact = [pill, provider]() -> std::optional<EngineProfileSwitchImpact> {
            const auto now = pill ? pill->m_workspace.project() : std::nullopt;
            return now ? EngineProfileSwitchImpact::project(provider, *now) : std::nullopt;
        };
        // Selecting a row without naming a scope changes the conversation only.
        fields.onSelect = [pill](const EngineProfile& profile) {
            if (pill)
                pill->choose(profile.id, EngineProfileSwitch::Scope::conversation);
        };
        fields.onSelectScope = [pill](const EngineProfile& profile, EngineProfileSwitch::Scope scope) {
            if (pill)
                pill->choose(profile.id, scope);
        };
        fields.onSignIn = [pill](const EngineProfile& profile) {
            if (pill)
                pill->signIn(profile.id);
        };
        // Needs nothing from the pill, so it captures the engine alone and still works without it.
        fields.onManage = [provider] { AppWindows::shared().open(accountsWindowIdentifier(provider)); };
        fields.dismiss = [pill] {
            if (pill && pill->m_popover)
                pill->m_popover->close();
        };
        return fields;
    };
    switch (provider) {
    case HarnessProvider::claude: {
        auto fields = fill(AccountPickerFields<ClaudeAccount> {});
        fields.signInState = ClaudeProfiles::shared().signInState();
        return new ClaudeAccountPicker(std::move(fields));
    }
    case HarnessProvider::codex: {
        auto fields = fill(AccountPickerFields<CodexAccount> {});
        fields.signInState = CodexProfiles::shared().signInState();
        return new CodexAccountPicker(std::move(fields));
    }
    case HarnessProvider::gemini: break;
    }
    auto fields = fill(AccountPickerFields<GeminiAccount> {});
    fields.signInState = GeminiProfiles::shared().signInState();
    return new GeminiAccountPicker(std::move(fields));
}

// Sign-in from the picker is left to the workspace's sheet; the footer for remote projects uses
// signInOnServer() instead.
void EngineAccountPill::signIn(const QUuid& profileID)
{
    m_workspace.setSheet(ProjectWorkspace::Sheet::signIn(m_provider, profileID));
}

void EngineAccountPill::openPopover()
{
    const auto project = m_workspace.project();
    if (!project)
        return;
    // The menu is made again rather than refilled, since its widgets are built for the project and
    // usage at the time of opening. On the first click the pointer is null, which delete accepts.
    delete m_popover;
    m_popover = new QMenu(this);
    auto* picker = new QWidgetAction(m_popover);
    picker->setDefaultWidget(makePicker(*project));
    m_popover->addAction(picker);
    m_popover->addSeparator();
    auto* limits = new QWidgetAction(m_popover);
    limits->setDefaultWidget(new EngineAccountLimits(usageState()));
    m_popover->addAction(limits);
    // The selected conversation's cost, shown while it runs on this engine.
    auto* cost = new QWidgetAction(m_popover);
    auto* costHolder = new QWidget;
    costHolder->setFixedWidth(320);
    auto* costColumn = new QVBoxLayout(costHolder);
    costColumn->setContentsMargins(12, 0, 12, 10);
    auto* badge = new SessionUsageBadge(*project, true, m_provider, costHolder);
    costColumn->addWidget(badge);
    cost->setDefaultWidget(costHolder);
    m_popover->addAction(cost);
    // Hides the whole menu row and not just the badge, so that no empty strip is left in the menu.
    connect(badge, &SessionUsageBadge::matchesProviderChanged, cost, &QAction::setVisible);
    if (auto status = RemoteAccountStatus::of(m_provider, *project)) {
        const QPointer<EngineAccountPill> pill(this);
        // Has to be set before the footer is built from the status, or the footer would be given
        // one without this callback.
        status->signIn = [pill] {
            if (pill)
                pill->signInOnServer();
        };
        auto* footer = new QWidgetAction(m_popover);
        footer->setDefaultWidget(new RemoteAccountFooter(*status));
        m_popover->addAction(footer);
    }
    m_workspace.refreshUsage({m_provider});
    // Opens 4 pixels below the pill's lower left corner: at a height of 24 the menu starts at y 28
    // in the pill's coordinates.
    m_popover->popup(mapToGlobal(QPoint(0, height() + 4)));
}

// Closes the menu first, so it doesn't stay open over the sheet. If the project is gone or gives
// no sign-in target, the menu is closed and nothing else happens.
void EngineAccountPill::signInOnServer()
{
    if (m_popover)
        m_popover->close();
    const auto project = m_workspace.project();
    const auto target = project ? RemoteEngineSignInTarget::forProject(*project, m_provider) : std::nullopt;
    if (!target)
        return;
    // A fresh sheet and sign-in each time.
    if (m_remoteSignIn)
        m_remoteSignIn->close();
    m_remoteSignIn = new RemoteEngineSignInSheet(*target, window());
    // The sheet deletes itself once closed, so nothing here has to delete it.
    m_remoteSignIn->setAttribute(Qt::WA_DeleteOnClose);
    m_remoteSignIn->open();
}

RemoteEngineSignInSheet* EngineAccountPill::remoteSignInSheet() const
{
    return m_remoteSignIn.data();
}

// Asks the server for fresh account data, but only if the workspace allows refreshing, the project
// lives on a server and that server is connected. Otherwise it returns without a word.
void EngineAccountPill::refreshRemoteAccount()
{
    const auto project = m_workspace.project();
    if (!m_workspace.refreshAccounts() || !project || !project->hostID || !m_workspace.remoteHostConnected())
        return;
    // A missing live name becomes an empty string, so this engine's argument still carries a value
    // while the other two stay unset. A Codex pill without a name passes nothing, an empty name,
    // nothing.
    const QString name = RemoteEngineAccounts::liveProfileName(m_provider, *project).value_or(QString());
    RemoteEngineAccounts::shared().refresh(*project->hostID,
                                           m_provider == HarnessProvider::claude ? std::optional(name) : std::nullopt,
                                           m_provider == HarnessProvider::codex ? std::optional(name) : std::nullopt,
                                           m_provider == HarnessProvider::gemini ? std::optional(name) : std::nullopt);
}

void EngineAccountPill::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    Diagnostics::notePlace(QStringLiteral("place.accountPill.") + toString(m_provider), *this);
}

void EngineAccountPill::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    Diagnostics::notePlace(QStringLiteral("place.accountPill.") + toString(m_provider), *this);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; accounts are checked only when the app itself shows the pill.
    if (event->spontaneous())
        return;
    // Gemini has no branch here because isSignedIn() judges it by its usage.
    if (m_workspace.refreshAccounts()) {
        if (m_provider == HarnessProvider::claude)
            ClaudeProfiles::shared().checkAllSignInStates();
        else if (m_provider == HarnessProvider::codex)
            CodexProfiles::shared().checkAllSignInStates();
    }
    refreshRemoteAccount();
}

void EngineAccountPill::showLogo(const EngineAccountLogoContent& content)
{
    setToolTip(summary(content));
    // The profile shown, also while the pill shows only the mark; told again only when it changes.
    const QString name = toString(m_provider) + QStringLiteral(" account: ") + content.profileName;
    if (name != accessibleName())
        setAccessibleName(name);
}

QString EngineAccountPill::shownText() const
{
    if (!m_showsName)
        return {};
    return accountName();
}

// The mark alone takes 8 + 15 + 8 = 31 pixels. A name 100.4 wide adds 6 + 100.4, and 137.4 is
// rounded up to 138; names count for at most 220, so the pill is never wider than 257.
QSize EngineAccountPill::sizeHint() const
{
    qreal width = 8 + accountPillMark + 8;
    const QString text = shownText();
    if (!text.isEmpty())
        width += 6 + std::min<qreal>(220, QFontMetricsF(accountPillFont()).horizontalAdvance(text));
    return {int(std::ceil(width)), 24};
}

void EngineAccountPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // The half-pixel inset puts the 1-pixel outline on whole pixels instead of smearing it over
    // two.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, 0.14), 1));
    painter.setBrush(underMouse() ? withOpacity(primary, 0.06) : appSurface(colorScheme(palette())));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const qreal middle = height() / 2.0;
    qreal x = 8;
    // Built once per paint and used for both the tool tip and the mark, so the two agree.
    const EngineAccountLogoContent content = logo();
    showLogo(content);
    paintEngineAccountLogo(painter, QRectF(x, middle - accountPillMark / 2, accountPillMark, accountPillMark), content,
                           palette());
    x += accountPillMark + 6;
    // Mirrors the paddings of sizeHint(): at a width of 138 the text runs from 29 to 130, which
    // leaves 101 for a name 100.4 wide. Longer names are cut with an ellipsis.
    const qreal right = width() - 8;
    const QString text = shownText();
    if (!text.isEmpty()) {
        painter.setFont(accountPillFont());
        painter.setPen(labelColor(underMouse() ? LabelLevel::primary : LabelLevel::secondary, palette()));
        painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(accountPillFont()).elidedText(text, Qt::ElideRight, right - x));
    }
}

// The fill and the text colour depend on underMouse(), so entering and leaving must each ask for a
// repaint.
void EngineAccountPill::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void EngineAccountPill::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace mirovanti
