#include "app/Models/EngineProfileStore.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/GeminiProfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>
#include <QtDebug>
#include <algorithm>
#include <fts.h>
#include <sys/stat.h>

namespace mirovanti {

namespace {

// Anything stands there, a dangling link included.
bool profilePathTaken(const QString& path)
{
    struct stat item {};
    return ::lstat(QFile::encodeName(path).constData(), &item) == 0;
}

} // namespace

std::optional<QString> EngineProfile::resolvedDirectory() const
{
    const QString folder = text::trimmedSpacesAndTabs(configDirectory);
    if (folder.isEmpty())
        return std::nullopt;
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

EngineProfileStore::EngineProfileStore(Traits traits, Defaults& defaults)
    : m_traits(std::move(traits))
    , m_defaults(defaults)
{
    load();
    if (m_profiles.empty()) {
        m_profiles = {EngineProfile {m_traits.defaultID, QStringLiteral("Default"), TintColor::gray, {}}};
        save();
    }
}

EngineProfileStore& EngineProfileStore::of(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex:
        return CodexProfiles::shared();
    case HarnessProvider::gemini:
        return GeminiProfiles::shared();
    case HarnessProvider::claude:
        break;
    }
    return ClaudeProfiles::shared();
}

// ---- The stored list ---------------------------------------------------------------------

EngineProfile EngineProfileStore::decodeProfile(const JsonDecoder& decoder) const
{
    const KeyedDecoder keyed = decoder.keyed();
    EngineProfile profile;
    if (const auto id = keyed.decodeIfPresent<QUuid>("id"))
        profile.id = *id;
    profile.name = keyed.decode<QString>("name");
    profile.tint = keyed.decodeTolerant("tint", m_traits.fallbackTint);
    profile.configDirectory = keyed.decode("configDirectory", QString());
    profile.cachedEmail = keyed.decodeIfPresent<QString>("cachedEmail");
    if (keyed.hasValue("signOutLogOffsets")) {
        const KeyedDecoder stored = keyed.nested("signOutLogOffsets");
        QMap<QString, quint64> offsets;
        for (const auto& [path, size] : stored.json().items())
            offsets.insert(QString::fromStdString(path), stored.decode<quint64>(path.c_str()));
        profile.signOutLogOffsets = offsets;
    }
    return profile;
}

namespace {

Json storedProfile(const EngineProfile& profile)
{
    Json stored = {{"id", uuidText(profile.id).toStdString()},
                   {"name", profile.name.toStdString()},
                   {"tint", toString(profile.tint).toStdString()},
                   {"configDirectory", profile.configDirectory.toStdString()}};
    putIfPresent(stored, "cachedEmail", profile.cachedEmail);
    if (profile.signOutLogOffsets) {
        Json offsets = Json::object();
        for (auto it = profile.signOutLogOffsets->cbegin(); it != profile.signOutLogOffsets->cend(); ++it)
            offsets[it.key().toStdString()] = it.value();
        stored["signOutLogOffsets"] = std::move(offsets);
    }
    return stored;
}

} // namespace

// A value that cannot be read at all is kept aside under
// "<key>.unreadable-<time>" before anything replaces it: the accounts it
// names are the person's. A profile of it that cannot be read stays in the
// list as it is.
void EngineProfileStore::load()
{
    const QVariant stored = m_defaults.value(m_traits.defaultsKey);
    if (!stored.isValid())
        return;
    try {
        const Json root = parseJson(stored.toByteArray());
        const JsonDecoder list = JsonDecoder(root).keyed().at("profiles");
        if (!list.json().is_array())
            list.typeMismatch("Array");
        m_profiles = m_kept.decode<EngineProfile>(
            list.json(), "an account profile",
            [&](const Json& element) { return decodeProfile(list.inner(element)); }, storedProfile);
        keptNotice = m_kept.notice(QStringLiteral("account"), QStringLiteral("accounts"), QStringLiteral("the settings"));
    } catch (const DecodeError& error) {
        qWarning("Mirovanti: %s", error.what());
        const QString aside = m_traits.defaultsKey + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        m_defaults.setValue(aside, stored);
        unreadableValue = aside;
        qWarning("Mirovanti: an unreadable profile list in the user defaults %s; kept as %s",
                 qUtf8Printable(m_traits.defaultsKey), qUtf8Printable(aside));
    }
}

void EngineProfileStore::save() const
{
    Json list = Json::array();
    for (const EngineProfile& profile : m_profiles)
        list.push_back(m_kept.written(storedProfile(profile)));
    m_defaults.setValue(m_traits.defaultsKey, dumpJson(Json {{"profiles", m_kept.appendedTo(std::move(list))}}));
}

// ---- Looking profiles up -----------------------------------------------------------------

EngineProfile* EngineProfileStore::find(const QUuid& id)
{
    const auto it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const EngineProfile& p) { return p.id == id; });
    return it == m_profiles.end() ? nullptr : &*it;
}

bool EngineProfileStore::hasProfile(const QUuid& id) const
{
    return std::any_of(m_profiles.begin(), m_profiles.end(), [&](const EngineProfile& p) { return p.id == id; });
}

bool EngineProfileStore::update(const QUuid& id, const std::function<void(EngineProfile&)>& change)
{
    EngineProfile* profile = find(id);
    if (!profile)
        return false;
    change(*profile);
    save();
    Q_EMIT profilesChanged();
    return true;
}

EngineProfile EngineProfileStore::profile(const std::optional<QUuid>& id) const
{
    const auto find = [&](const QUuid& wanted) {
        return std::find_if(m_profiles.begin(), m_profiles.end(), [&](const EngineProfile& p) { return p.id == wanted; });
    };
    if (id)
        if (const auto it = find(*id); it != m_profiles.end())
            return *it;
    if (const auto it = find(m_traits.defaultID); it != m_profiles.end())
        return *it;
    return m_profiles.empty() ? EngineProfile {m_traits.defaultID, QStringLiteral("Default"), TintColor::gray, {}}
                              : m_profiles.front();
}

QString EngineProfileStore::displayDirectory(const EngineProfile& profile) const
{
    const std::optional<QString> folder = profile.resolvedDirectory();
    if (!folder)
        return m_traits.sharedDisplay;
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (folder->startsWith(home))
        return QLatin1Char('~') + folder->mid(home.size() - 1);
    return *folder;
}

Environment EngineProfileStore::environment(const std::optional<QUuid>& id) const
{
    const std::optional<QString> home = profile(id).resolvedDirectory();
    if (!home)
        return {};
    m_traits.prepare(*home);
    return {{m_traits.variable, *home}};
}

void EngineProfileStore::apply(const std::optional<QUuid>& id, Environment& environment) const
{
    const Environment selected = this->environment(id);
    if (selected.isEmpty())
        for (const QString& name : m_traits.clearedForDefault)
            environment.remove(name);
    environment.insert(selected);
}

Environment EngineProfileStore::processEnvironment()
{
    Environment environment = mirovanti::processEnvironment();
    environment.insert(QStringLiteral("PATH"), ShellEnvironment::pathForThisThread());
    return environment;
}

// ---- Changing the list -------------------------------------------------------------------

QString EngineProfileStore::slug(const QString& name)
{
    QString replaced;
    for (const char32_t c : name.toLower().toUcs4()) {
        const bool kept = QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_';
        replaced += kept ? QString::fromUcs4(&c, 1) : QStringLiteral("-");
    }
    const QString joined = replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    if (!joined.isEmpty())
        return joined;
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

std::optional<EngineProfile> EngineProfileStore::addProfile(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || nameRefusal(name))
        return std::nullopt;
    // A home of its own: never one that is on disk already (a removed
    // account's sign-in stays there) or that another profile names.
    const QString base = QDir::homePath() + QLatin1Char('/') + m_traits.profilesFolder + QLatin1Char('/') + slug(trimmed);
    const auto taken = [&](const QString& folder) {
        return profilePathTaken(folder)
            || std::any_of(m_profiles.begin(), m_profiles.end(),
                           [&](const EngineProfile& p) { return p.resolvedDirectory() == folder; });
    };
    QString folder = base;
    for (int n = 2; taken(folder); ++n)
        folder = base + QStringLiteral("-%1").arg(n);
    const EngineProfile added {QUuid::createUuid(), trimmed, TintColor(m_profiles.size() % 9), folder};
    m_profiles.push_back(added);
    save();
    m_traits.prepare(folder);
    homeReady(added);
    Q_EMIT profilesChanged();
    return added;
}

void EngineProfileStore::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    EngineProfile* profile = find(id);
    if (trimmed.isEmpty() || !profile || nameRefusal(name, id))
        return;
    profile->name = trimmed;
    save();
    Q_EMIT profilesChanged();
}

std::optional<QString> EngineProfileStore::nameRefusal(const QString& name, const QUuid& except) const
{
    const QString trimmed = name.trimmed();
    for (const EngineProfile& other : m_profiles)
        if (other.id != except && other.name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Another profile is already named \u201C%1\u201D.").arg(other.name);
    return std::nullopt;
}

void EngineProfileStore::setTint(TintColor tint, const QUuid& id)
{
    EngineProfile* profile = find(id);
    if (!profile)
        return;
    profile->tint = tint;
    save();
    Q_EMIT profilesChanged();
}

void EngineProfileStore::setDirectory(const QString& directory, const QUuid& id)
{
    EngineProfile* profile = id == m_traits.defaultID ? nullptr : find(id);
    if (!profile)
        return;
    profile->configDirectory = directory;
    profile->cachedEmail.reset();
    profile->signOutLogOffsets.reset();
    const std::optional<QString> home = profile->resolvedDirectory();
    nextSignInTicket(id);
    forgetSignIn(id, false);
    resetUsage(id);
    save();
    if (home) {
        m_traits.prepare(*home);
        homeReady(*profile);
    }
    Q_EMIT profilesChanged();
}

void EngineProfileStore::remove(const QUuid& id)
{
    if (id == m_traits.defaultID)
        return;
    if (const EngineProfile* profile = find(id); profile && profile->resolvedDirectory() && !releaseHome(*profile))
        return;
    std::erase_if(m_profiles, [&](const EngineProfile& p) { return p.id == id; });
    nextSignInTicket(id);
    forgetSignIn(id, true);
    m_usageSchedule.clear(id);
    m_sizeAnswers[id].change();
    if (m_usage.remove(id))
        Q_EMIT usageChanged(id);
    if (m_traits.removalDropsSize && m_directorySize.remove(id))
        Q_EMIT directorySizeChanged(id);
    save();
    Q_EMIT profilesChanged();
}

void EngineProfileStore::makeHomeFolder(const QString& folder)
{
    QStringList missing;
    for (QString path = QDir::cleanPath(folder); !profilePathTaken(path);) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString& path : missing)
        ::mkdir(QFile::encodeName(path).constData(), 0700);
}

// ---- Size on disk ------------------------------------------------------------------------

void EngineProfileStore::refreshDirectorySize(const QUuid& id)
{
    const std::optional<QString> home = profile(id).resolvedDirectory();
    const QString folder = !home                             ? QDir::homePath() + QLatin1Char('/') + m_traits.sharedHome
        : m_traits.measuredFolder.isEmpty() ? *home
                                            : *home + QLatin1Char('/') + m_traits.measuredFolder;
    const NewestAnswer::Ticket ticket = m_sizeAnswers[id].ask();
    receivedBy(this, QtConcurrent::run(&EngineProfileStore::directoryBytes, folder))
        .then(this, [this, id, ticket](qint64 bytes) {
            // A later measurement, or the profile's removal, tells.
            if (!m_sizeAnswers[id].isCurrent(ticket))
                return;
            m_directorySize.insert(id, bytes);
            Q_EMIT directorySizeChanged(id);
        });
}

qint64 EngineProfileStore::directoryBytes(const QString& folder)
{
    QByteArray path = QFile::encodeName(folder);
    char* roots[] = {path.data(), nullptr};
    FTS* tree = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!tree)
        return 0;
    qint64 total = 0;
    while (const FTSENT* entry = ::fts_read(tree))
        if (entry->fts_info == FTS_F)
            total += qint64(entry->fts_statp->st_blocks) * 512;
    ::fts_close(tree);
    return total;
}

// ---- Usage limits ------------------------------------------------------------------------

void EngineProfileStore::setUsage(const QUuid& id, const EngineUsageState& state)
{
    const auto current = m_usage.constFind(id);
    if (current != m_usage.cend() && *current == state)
        return;
    m_usage.insert(id, state);
    Q_EMIT usageChanged(id);
}

void EngineProfileStore::resetUsage(const QUuid& id)
{
    setUsage(id, {});
    m_usageSchedule.clear(id);
}

void EngineProfileStore::refreshUsage(const QUuid& id, bool force)
{
    if (m_usageSchedule.inFlight.contains(id))
        return;
    if (!force)
        if (const auto last = m_usageSchedule.lastProbe.constFind(id); last != m_usageSchedule.lastProbe.cend()) {
            const int interval = m_usageSchedule.lastFailed.contains(id) ? m_traits.failedUsageInterval
                                                                        : m_traits.usageInterval;
            if (last->msecsTo(clock()) < qint64(interval) * 1000)
                return;
        }
    const QUuid ticket = QUuid::createUuid();
    m_usageSchedule.inFlight.insert(id, ticket);
    // A loaded reading stays on screen while the probe runs.
    if (const auto current = m_usage.constFind(id); current == m_usage.cend() || current->kind != EngineUsageState::Kind::loaded)
        setUsage(id, {EngineUsageState::Kind::loading});
    const std::optional<QString> executable = usageExecutable ? usageExecutable() : std::nullopt;
    if (!executable) {
        finishUsage(EngineUsageReport::noCLI(), id, ticket);
        return;
    }
    // The login shell's search path is waited for on the worker.
    Environment environment = mirovanti::processEnvironment();
    apply(profile(id).id, environment);
    receivedBy(this, QtConcurrent::run([probe = usageProbe, executable = *executable, environment]() mutable {
        environment.insert(QStringLiteral("PATH"), ShellEnvironment::path());
        try {
            return probe(executable, environment);
        } catch (const std::exception& error) {
            return EngineUsageReport::unavailable(QString::fromUtf8(error.what()));
        }
    })).then(this, [this, id, ticket](const EngineUsageReport& report) { finishUsage(report, id, ticket); });
}

void EngineProfileStore::finishUsage(const EngineUsageReport& report, const QUuid& id, const QUuid& ticket)
{
    if (!m_usageSchedule.finish(id, ticket, report.status == QLatin1String("ok"), clock()))
        return; // cleared or superseded meanwhile
    const auto current = m_usage.constFind(id);
    setUsage(id, EngineUsageState::settled(current == m_usage.cend() ? std::nullopt : std::optional(*current),
                                           EngineUsageState::from(report)));
}

// ---- Sign-in tickets ---------------------------------------------------------------------

quint64 EngineProfileStore::nextSignInTicket(const QUuid& id)
{
    return ++m_signInTickets[id];
}

bool EngineProfileStore::isCurrentSignInTicket(const QUuid& id, quint64 ticket) const
{
    return m_signInTickets.value(id) == ticket;
}

} // namespace mirovanti
