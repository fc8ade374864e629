/*
 * Finds out which engines can run and picks the role a thread gets. refresh() looks up the
 * programs on a worker thread, publishes them, runs the sign-in checks and publishes again.
 * statuses() joins that snapshot with the roster switches and stored accounts, and the first
 * resolve() prepares the result for the second, which decides on the snapshot it is handed.
 * Queries never wait for a refresh: they answer from the last snapshot or, before there is one,
 * from a direct lookup. An instance built with fixed statuses never refreshes.
 */
#include "app/Engines/EngineAvailability.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Engines/GeminiModels.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

namespace mirovanti {

namespace {

// The command word Claude's program is looked up by: the first word of the
// person's Claude command; what follows it are options.
QString claudeCommandWord()
{
    const QStringList words = AppSettings::shared().claudeCommand().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank command still yields a program name to look up.
    return words.isEmpty() ? QStringLiteral("claude") : words.first();
}

// Gives the word used both to look the program up and to tell the person what to install. Gemini's
// program is agy; the other engines go by their provider text.
QString engineInstallCommand(HarnessProvider provider)
{
    return provider == HarnessProvider::gemini ? QStringLiteral("agy") : toString(provider);
}

// Finds one engine's program; no search path lets the lookup use its own.
EngineStatus probeEngine(HarnessProvider provider, const std::optional<QString>& path, const QString& claudeCommand)
{
    const QString command = provider == HarnessProvider::claude ? claudeCommand : engineInstallCommand(provider);
    EngineStatus status;
    status.provider = provider;
    // A command with a slash names a file, so it is tested directly instead of being searched for.
    // If it is not an executable file, the executable stays empty, which the rest of the code
    // reads as not installed.
    if (command.contains(QLatin1Char('/'))) {
        const QFileInfo file(command);
        if (file.isFile() && file.isExecutable())
            status.executable = command;
    } else {
        status.executable = ExecutableLookup::which(command, path, QDir::homePath());
    }
    return status;
}

// The account's sign-in as last checked, and what its check warned instead of answering.
template <class Account>
void addStoredAccount(EngineStatus& status, const SignInProfileStore<Account>& store, const QUuid& id)
{
    using Kind = typename EngineSignInState<Account>::Kind;
    // Unknown is kept when the store has no entry for the account or its check is still running.
    // Later steps let an unknown sign-in pass and stop at a definite no.
    EngineStatus::SignIn signIn = EngineStatus::SignIn::unknown;
    if (const auto state = store.signInState().constFind(id); state != store.signInState().cend()) {
        switch (state->kind) {
        case Kind::signedIn:
            signIn = EngineStatus::SignIn::yes;
            break;
        case Kind::signedOut:
            signIn = EngineStatus::SignIn::no;
            break;
        case Kind::unknown:
        case Kind::checking:
            break;
        }
        status.addWarnings(state->warnings);
    }
    status.accounts.push_back({ id, signIn });
}

// Each engine has its own profile store type, so the switch picks the store and the template does
// the shared work.
void addAccount(EngineStatus& status, const QUuid& id)
{
    switch (status.provider) {
    case HarnessProvider::claude:
        return addStoredAccount(status, ClaudeProfiles::shared(), id);
    case HarnessProvider::codex:
        return addStoredAccount(status, CodexProfiles::shared(), id);
    case HarnessProvider::gemini:
        break;
    }
    addStoredAccount(status, GeminiProfiles::shared(), id);
}

// A launch asks each account once: the first refresh takes what the account
// pills asked (a check under way, or one answered in the last 30 s); a later
// one takes only a check that started after it was asked for.
std::optional<QFuture<void>> startSignInCheck(
    HarnessProvider provider, const QUuid& id, bool first, qint64 askedAtMs)
{
    // The lambda is generic because the three stores differ in type but answer the same two calls.
    const auto check = [&](auto& store) {
        return first ? store.checkSignInState(id) : store.checkSignInStateSince(id, askedAtMs);
    };
    switch (provider) {
    case HarnessProvider::claude:
        return check(ClaudeProfiles::shared());
    case HarnessProvider::codex:
        return check(CodexProfiles::shared());
    case HarnessProvider::gemini:
        break;
    }
    return check(GeminiProfiles::shared());
}

bool rosterEnabled(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    switch (provider) {
    case HarnessProvider::claude:
        return ClaudeRoster::enabled(projectID);
    case HarnessProvider::codex:
        return CodexRoster::enabled(projectID);
    case HarnessProvider::gemini:
        break;
    }
    return GeminiRoster::enabled(projectID);
}

// The pointer leads into the given vector, so that vector must outlive it and stay unchanged
// meanwhile. Null means the engine is not listed.
const EngineStatus* statusOfEngine(const std::vector<EngineStatus>& statuses, HarnessProvider provider)
{
    const auto it = std::find_if(
        statuses.begin(), statuses.end(), [&](const EngineStatus& status) { return status.provider == provider; });
    return it == statuses.end() ? nullptr : &*it;
}

// Holds the one owning pointer that shared() fills on first use and install() replaces.
std::unique_ptr<EngineAvailability>& sharedAvailability()
{
    static std::unique_ptr<EngineAvailability> instance;
    return instance;
}

} // namespace

// A role that was chosen as preferred gives no message; a fallback names both engines and the
// reason, and a failure passes on its collected text.
std::optional<QString> EngineAvailability::Resolution::message() const
{
    if (const auto* fallback = std::get_if<Fallback>(&reason))
        return QStringLiteral("Using ") + label(fallback->to) + QStringLiteral(" instead of ") + label(fallback->from)
            + QStringLiteral(": ") + fallback->why;
    if (const auto* unavailable = std::get_if<Unavailable>(&reason))
        return unavailable->message;
    return std::nullopt;
}

EngineAvailability::EngineAvailability(std::optional<std::vector<EngineStatus>> fixed, QObject* parent)
    : QObject(parent)
    , m_fixed(fixed.has_value())
{
    if (fixed) {
        m_snapshot = std::move(*fixed);
        return;
    }
    // The first refresh waits for the event loop, so whoever creates the object can connect to
    // changed() before anything is published.
    QTimer::singleShot(0, this, [this] { refresh(false); });
}

EngineAvailability& EngineAvailability::shared()
{
    std::unique_ptr<EngineAvailability>& instance = sharedAvailability();
    if (!instance)
        instance = std::make_unique<EngineAvailability>();
    return *instance;
}

// Replacing the instance destroys the old one, so a reference taken from shared() earlier must not
// be used afterwards.
void EngineAvailability::install(std::unique_ptr<EngineAvailability> availability)
{
    sharedAvailability() = std::move(availability);
}

bool EngineAvailability::isStale() const
{
    // The lifetime is in seconds and the difference in milliseconds. Before the first completed
    // refresh the answer is always stale; an age of exactly the lifetime still counts as fresh.
    return !m_refreshedAt || m_refreshedAt->msecsTo(clock()) > qint64(lifetime) * 1000;
}

void EngineAvailability::publish(std::vector<EngineStatus> statuses)
{
    m_snapshot = std::move(statuses);
    Q_EMIT changed();
}

QFuture<void> EngineAvailability::refresh(bool force)
{
    // The order of these tests matters. Fixed statuses are never replaced, a refresh under way is
    // shared by its callers even when they ask with force, and force overrides nothing but the age
    // test.
    if (m_fixed)
        return QtFuture::makeReadyFuture();
    if (m_refresh)
        return *m_refresh;
    if (!force && !isStale())
        return QtFuture::makeReadyFuture();
    // A QPromise can be moved but not copied; sharing it lets the continuations below hold it
    // until one of them finishes it.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_refresh = done->future();
    // These three values are taken before the work starts. The worker gets its own copy of the
    // command, and the time marks the moment of asking, which later refreshes use to turn down
    // sign-in checks that began earlier.
    const QString claudeCommand = claudeCommandWord();
    const bool first = !m_refreshedAt;
    const qint64 askedAtMs = ClaudeProfiles::signInClockMs();
    receivedBy(this, QtConcurrent::run(QThreadPool::globalInstance(), [claudeCommand] {
        // Getting the shell's path and probing files can take time, which is why they run on the
        // pool.
        const QString path = ShellEnvironment::path();
        std::vector<EngineStatus> found;
        for (const HarnessProvider provider : allCases<HarnessProvider>())
            found.push_back(probeEngine(provider, path, claudeCommand));
        return found;
    })).then(this, [this, done, first, askedAtMs](std::vector<EngineStatus> found) {
        // Observers first see the programs, every engine on and no accounts yet.
        publish(found);
        // Accounts are checked just for engines whose program was found; without a program there
        // is nothing to run.
        QList<QFuture<void>> checks;
        for (const EngineStatus& status : found)
            if (status.executable)
                for (const EngineProfile& profile : EngineProfileStore::of(status.provider).profiles())
                    if (auto check = startSignInCheck(status.provider, profile.id, first, askedAtMs))
                        checks << *check;
        // The order keeps refreshes from overlapping. changed() goes out while m_refresh is still
        // set, so an observer that calls refresh() gets the running one. The time is noted and
        // m_refresh cleared before the promise finishes, so whoever waited on it can start a new
        // refresh at once.
        const auto finish = [this, done] {
            publish(statuses(std::nullopt, true));
            m_refreshedAt = clock();
            m_refresh.reset();
            done->finish();
        };
        if (checks.isEmpty())
            finish();
        else
            QtFuture::whenAll(checks.begin(), checks.end()).then(this, [finish](const QList<QFuture<void>>&) {
                finish();
            });
    });
    return *m_refresh;
}

const std::vector<EngineStatus>& EngineAvailability::current()
{
    if (!m_snapshot.empty())
        return m_snapshot;
    // The lookup is done once and kept apart from m_snapshot, so it gives way as soon as a refresh
    // publishes.
    if (!m_provisional) {
        // Until a refresh publishes: a direct lookup on the path at hand,
        // which never waits for the login shell.
        std::vector<EngineStatus> found;
        const QString claudeCommand = claudeCommandWord();
        for (const HarnessProvider provider : allCases<HarnessProvider>())
            found.push_back(probeEngine(provider, std::nullopt, claudeCommand));
        m_provisional = std::move(found);
    }
    return *m_provisional;
}

std::vector<EngineStatus> EngineAvailability::statuses(const std::optional<QUuid>& projectID, bool respectRoster)
{
    const bool claudeSwitch = !respectRoster || ClaudeRoster::enabled(projectID);
    std::vector<EngineStatus> out;
    // Fixed statuses are narrowed, never widened: an engine given as disabled stays so whatever
    // the roster says. Claude's switch counts even without a project, while the other engines'
    // switches count when the store knows the project. The accounts stay as given.
    if (m_fixed) {
        const ProjectStore* store = ProjectStore::current();
        const bool projectKnown = respectRoster && projectID && store && store->project(*projectID);
        for (EngineStatus status : m_snapshot) {
            if (status.provider == HarnessProvider::claude)
                status.enabled = status.enabled && claudeSwitch;
            else if (projectKnown)
                status.enabled = status.enabled && rosterEnabled(status.provider, projectID);
            out.push_back(std::move(status));
        }
        return out;
    }
    for (EngineStatus status : current()) {
        status.enabled = !respectRoster || rosterEnabled(status.provider, projectID);
        // The snapshot may already hold accounts from the end of a refresh. Without clearing the
        // copy, each account would be listed twice.
        status.accounts.clear();
        for (const EngineProfile& profile : EngineProfileStore::of(status.provider).profiles())
            addAccount(status, profile.id);
        out.push_back(std::move(status));
    }
    return out;
}

EngineAvailability::Resolution EngineAvailability::resolve(const std::optional<ThreadRole>& preferred,
    const std::optional<ThreadKind>& kind, const std::optional<QUuid>& projectID,
    const QMap<HarnessProvider, QUuid>& profiles, bool allowFallback, bool respectRoster, bool assumeInstalled)
{
    // A stale snapshot starts a refresh from the event loop, and this call still answers from what
    // is known now.
    if (!m_fixed && !m_refresh && isStale()) {
        QPointer<EngineAvailability> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->refresh(false);
        });
    }
    std::vector<EngineStatus> sorted = statuses(projectID, respectRoster);
    // Nothing on this machine may rule an engine out here, so one without a program gets a path
    // under /remote/. Each engine gets a single signed-in account: the requested profile, else its
    // first account, else a new id. The roster switch still counts.
    if (assumeInstalled)
        for (EngineStatus& status : sorted) {
            if (!status.executable)
                status.executable = QStringLiteral("/remote/") + toString(status.provider);
            const QUuid account = profiles.contains(status.provider) ? profiles.value(status.provider)
                : !status.accounts.empty()                           ? status.accounts.front().id
                                                                     : QUuid::createUuid();
            status.accounts = { { account, EngineStatus::SignIn::yes } };
        }
    const std::vector<HarnessProvider> selected = AppSettings::shared().selectedEngines();
    const auto isSelected = [&](HarnessProvider provider) {
        return std::find(selected.begin(), selected.end(), provider) != selected.end();
    };
    // The second resolve() tries fallbacks in snapshot order, so this puts the person's engines
    // first. The partition is stable: Claude, Codex, Gemini with just Gemini selected becomes
    // Gemini, Claude, Codex.
    if (!selected.empty())
        std::stable_partition(
            sorted.begin(), sorted.end(), [&](const EngineStatus& status) { return isSelected(status.provider); });
    std::optional<ThreadRole> role = preferred;
    // Without a preferred role, the built-in one is used if its engine is selected. Otherwise the
    // first selected engine that is installed, enabled and not signed out gets its default role.
    // If none qualifies, the first selected engine stays, so the failure message is about an
    // engine the person chose.
    if (!role && !selected.empty()) {
        const ThreadRole builtIn = builtInRole(kind);
        if (isSelected(builtIn.provider)) {
            role = builtIn;
        } else {
            HarnessProvider engine = selected.front();
            for (const HarnessProvider candidate : selected) {
                const EngineStatus* status = statusOfEngine(sorted, candidate);
                if (status && status->executable && status->enabled && status->signedIn() != EngineStatus::SignIn::no) {
                    engine = candidate;
                    break;
                }
            }
            role = defaultRole(engine, kind);
        }
    }
    return resolve(sorted, role, kind, EngineStatus::Capability::text, profiles, allowFallback);
}

EngineAvailability::Resolution EngineAvailability::resolve(const std::vector<EngineStatus>& snapshot,
    const std::optional<ThreadRole>& preferred, const std::optional<ThreadKind>& kind,
    EngineStatus::Capability capability, const QMap<HarnessProvider, QUuid>& profiles, bool allowFallback)
{
    // What keeps an engine from running; none when it can.
    const auto problem = [&](HarnessProvider engine) -> std::optional<QString> {
        const QString name = label(engine);
        const EngineStatus* status = statusOfEngine(snapshot, engine);
        // The tests run from the most basic obstacle to the last, and the first one found is
        // reported.
        if (!status || !status->executable)
            return name + QStringLiteral(" is not installed; install ") + engineInstallCommand(engine)
                + QStringLiteral(" and sign in in Settings → Engines.");
        if (!status->enabled)
            return name + QStringLiteral(" is disabled in the project's Brain roster.");
        if (!status->capabilities.contains(capability))
            return name + QStringLiteral(" does not support this capability.");
        // A requested profile counts instead of the engine's overall sign-in. An id missing from
        // the accounts is unknown rather than signed out, so it does not block the engine.
        EngineStatus::SignIn signIn = status->signedIn();
        if (profiles.contains(engine)) {
            const QUuid wanted = profiles.value(engine);
            const auto account = std::find_if(status->accounts.begin(), status->accounts.end(),
                [&](const EngineStatus::Account& a) { return a.id == wanted; });
            signIn = account == status->accounts.end() ? EngineStatus::SignIn::unknown : account->signedIn;
        }
        if (signIn == EngineStatus::SignIn::no)
            return name + QStringLiteral(" is not signed in; sign in in Settings → Engines.");
        return std::nullopt;
    };
    // The role on an account of its engine, and the note when that account's sign-in is unconfirmed.
    const auto choose = [&](const ThreadRole& role) -> std::optional<std::pair<Selection, std::optional<QString>>> {
        if (problem(role.provider))
            return std::nullopt;
        // The dereference relies on problem() above, which reports an engine that is not in the
        // snapshot.
        const EngineStatus& status = *statusOfEngine(snapshot, role.provider);
        const auto firstWith = [&](EngineStatus::SignIn state) -> std::optional<QUuid> {
            for (const EngineStatus::Account& account : status.accounts)
                if (account.signedIn == state)
                    return account.id;
            return std::nullopt;
        };
        // A requested profile is taken as it is. Otherwise a signed-in account wins over an
        // unknown one wherever it stands in the list, and a signed-out account is never picked.
        std::optional<QUuid> id;
        if (profiles.contains(role.provider))
            id = profiles.value(role.provider);
        else if (const auto yes = firstWith(EngineStatus::SignIn::yes))
            id = yes;
        else
            id = firstWith(EngineStatus::SignIn::unknown);
        // With no usable account the choice fails even if problem() found nothing, which is the
        // case the general "Engine unavailable." text below covers.
        if (!id)
            return std::nullopt;
        const bool verified = std::any_of(status.accounts.begin(), status.accounts.end(),
            [&](const auto& account) { return account.id == *id && account.signedIn == EngineStatus::SignIn::yes; });
        return std::pair { Selection { role, id },
            verified ? std::nullopt
                     : std::optional(label(role.provider) + QStringLiteral(" sign-in status not verified yet.")) };
    };

    const ThreadRole role = preferred.value_or(builtInRole(kind));
    if (const auto choice = choose(role))
        return { choice->first, Preferred {}, choice->second };
    const QString why = problem(role.provider).value_or(QStringLiteral("Engine unavailable."));
    std::vector<const EngineStatus*> candidates;
    const EngineStatus* claude = statusOfEngine(snapshot, HarnessProvider::claude);
    // This branch also comes first when fallback is allowed, so with Claude switched off Codex is
    // tried before Gemini whatever the snapshot's order.
    if (role.provider == HarnessProvider::claude && claude && !claude->enabled) {
        // Claude switched off by the roster: the others stand in even without fallback.
        for (const HarnessProvider other : { HarnessProvider::codex, HarnessProvider::gemini })
            if (const EngineStatus* status = statusOfEngine(snapshot, other))
                candidates.push_back(status);
    } else if (allowFallback) {
        for (const EngineStatus& status : snapshot)
            candidates.push_back(&status);
    }
    for (const EngineStatus* candidate : candidates) {
        if (candidate->provider == role.provider)
            continue;
        // The model and effort of the wanted role belong to another engine, so the candidate
        // starts from its own default role.
        if (const auto choice = choose(defaultRole(candidate->provider, kind)))
            return { choice->first, Fallback { role.provider, candidate->provider, why }, choice->second };
    }
    // When fallback was allowed, the message also gives the other engines' problems, so the person
    // sees each thing that could be put right.
    QString message = why;
    if (allowFallback) {
        for (const EngineStatus& status : snapshot)
            if (status.provider != role.provider)
                if (const auto text = problem(status.provider))
                    message += QLatin1Char(' ') + *text;
    } else {
        message += QStringLiteral(" Choose --engine or make this engine available.");
    }
    return { std::nullopt, Unavailable { message }, std::nullopt };
}

// With no thread kind there is no default setting to ask for, and the role is Claude with opus.
ThreadRole EngineAvailability::builtInRole(const std::optional<ThreadKind>& kind)
{
    return kind ? AppSettings::defaultThreadRole(*kind)
                : ThreadRole { HarnessProvider::claude, QStringLiteral("opus"), {} };
}

ThreadRole EngineAvailability::defaultRole(HarnessProvider provider, const std::optional<ThreadKind>& kind)
{
    switch (provider) {
    case HarnessProvider::claude: {
        // An empty kind equals none of these values and so ends at opus.
        if (kind == ThreadKind::orchestrate || kind == ThreadKind::long_)
            return { provider, QStringLiteral("fable"), {} };
        if (kind == ThreadKind::research || kind == ThreadKind::execute)
            return { provider, QStringLiteral("sonnet"), {} };
        return { provider, QStringLiteral("opus"), {} };
    }
    case HarnessProvider::codex:
        return { provider, QStringLiteral("gpt-6-astra"), {} };
    case HarnessProvider::gemini:
        break;
    }
    // The first model family of the default home's catalogue is its first model.
    const auto models = GeminiModels::catalog(std::nullopt, {}).models;
    // An empty catalogue has no front(), so a fixed slug is used then.
    return { provider, models.empty() ? QStringLiteral("gemini-3.8-flash-high") : models.front().slug, {} };
}

bool EngineAvailability::available(HarnessProvider provider, const std::optional<QUuid>& projectID)
{
    // The list is kept in a local because the status pointer leads into it. An unknown sign-in
    // counts as available.
    const std::vector<EngineStatus> list = statuses(projectID, true);
    const EngineStatus* status = statusOfEngine(list, provider);
    return status && status->executable && status->enabled && status->signedIn() != EngineStatus::SignIn::no;
}

// Looks at the program alone, whatever the roster or the sign-in says. Before the first refresh
// publishes, this can run the direct lookup in current().
bool EngineAvailability::installed(HarnessProvider provider)
{
    const EngineStatus* status = statusOfEngine(current(), provider);
    return status && status->executable;
}

// An explicit choice is passed on as preferred with fallback off, so it is normally not swapped
// for another engine. Without one, the selected engines and fallbacks decide. If nothing can run,
// the stored role is returned, so the caller always gets a role but no sign that its engine is
// usable.
ThreadRole EngineAvailability::role(ThreadKind kind, const std::optional<QUuid>& projectID)
{
    Defaults& defaults = Defaults::standard();
    const ThreadRole stored = ThreadRole::fromStored(AppSettings::threadRoleRaw(kind, projectID, defaults));
    const bool chosen = AppSettings::hasExplicitThreadRole(kind, projectID, defaults);
    const Resolution resolution
        = shared().resolve(chosen ? std::optional(stored) : std::nullopt, kind, projectID, {}, !chosen, true, false);
    return resolution.selection ? resolution.selection->role : stored;
}

} // namespace mirovanti
