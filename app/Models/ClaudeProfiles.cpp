#include "app/Models/ClaudeProfiles.h"

#include "app/Models/BrowserMCPConfig.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/EngineProbe.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/CLIWarnings.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "app/Models/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

ClaudeSignInState claudeSignInState(const QString& output)
{
    const ClaudeAuthStatus::Status status = ClaudeAuthStatus::parse(output);
    if (!status.loggedIn)
        return ClaudeSignInState::unknownAfter(CLIWarnings::split(output).warnings);
    if (*status.loggedIn && status.account)
        return ClaudeSignInState::signedIn(*status.account);
    return {ClaudeSignInState::Kind::signedOut};
}

// The first word `claude --version` prints after its warnings.
std::optional<QString> claudeVersion(const QString& executable)
{
    const EngineProbe::Result result =
        EngineProbe::run(executable, {QStringLiteral("--version")}, processEnvironment(), 4, LocalHost::shared());
    const QStringList words = CLIWarnings::split(result.output)
                                  .answer.join(QLatin1Char('\n'))
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? std::nullopt : std::optional(words.first());
}

// Marks the home's .claude.json as through onboarding, so a launch there
// goes straight to work. A missing or unreadable file is left alone.
void markClaudeOnboarded(const QString& directory, const QString& executable)
{
    const QString path = directory + QStringLiteral("/.claude.json");
    const std::optional<JsonConfigFile::Contents> contents = JsonConfigFile::read(path);
    if (!contents || !contents->hadContent)
        return;
    if (const auto done = contents->root.find("hasCompletedOnboarding");
        done != contents->root.end() && done->is_boolean() && done->get<bool>())
        return;
    Json root = contents->root;
    root["hasCompletedOnboarding"] = true;
    root["lastOnboardingVersion"] = claudeVersion(executable).value_or(QStringLiteral("2.0.0")).toStdString();
    JsonConfigFile::update(path, *contents, root);
}

std::optional<EngineUsageWindow> claudeRateLimitWindow(const QString& key, const CLIEvent::RateLimitInfo::Window& window)
{
    if (!window.utilization || !std::isfinite(*window.utilization))
        return std::nullopt;
    EngineUsageWindow out;
    out.percent = qint64(std::round(std::clamp(*window.utilization * 100, 0.0, 100.0)));
    if (window.resetsAt && std::isfinite(*window.resetsAt))
        out.resetsAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*window.resetsAt * 1000)), Qt::UTC);
    static const QString scoped = QStringLiteral("seven_day_");
    if (key == QLatin1String("five_hour")) {
        out.kind = out.group = QStringLiteral("session");
    } else if (key == QLatin1String("seven_day")) {
        out.kind = QStringLiteral("weekly_all");
        out.group = QStringLiteral("weekly");
    } else if (key.startsWith(scoped) && key.size() > scoped.size()) {
        out.kind = QStringLiteral("weekly_scoped");
        out.group = QStringLiteral("weekly");
        out.scopeLabel = text::capitalisedWords(key.mid(scoped.size()));
    } else {
        return std::nullopt;
    }
    return out;
}

// The current limits with the notice's windows put in (in place where the
// reading has a window of the same identity); none when the notice has no
// window we know.
std::optional<EngineUsageState> claudeUsageMerged(const std::optional<EngineUsageState>& current,
                                                  const CLIEvent::RateLimitInfo& notice, const QDateTime& now)
{
    std::vector<EngineUsageWindow> windows;
    if (notice.unifiedWindows)
        for (const auto& [key, window] : *notice.unifiedWindows) // ordered by key
            if (auto converted = claudeRateLimitWindow(key, window))
                windows.push_back(std::move(*converted));
    if (windows.empty())
        return std::nullopt;
    EngineUsageReading reading = current && current->kind == EngineUsageState::Kind::loaded && current->reading
        ? *current->reading
        : EngineUsageReading {{}, now, {}, {}};
    for (EngineUsageWindow& window : windows) {
        const auto same = std::find_if(reading.windows.begin(), reading.windows.end(),
                                       [&](const EngineUsageWindow& held) { return held.id() == window.id(); });
        if (same != reading.windows.end())
            *same = std::move(window);
        else
            reading.windows.push_back(std::move(window));
    }
    reading.fetchedAt = now;
    return EngineUsageState::loaded(std::move(reading));
}

} // namespace

ClaudeProfiles& ClaudeProfiles::shared()
{
    static ClaudeProfiles store(Defaults::standard());
    return store;
}

ClaudeProfiles::ClaudeProfiles(Defaults& defaults)
    : CommandSignInStore({QStringLiteral("claudeProfiles"),
                          defaultProfileIdentifier,
                          TintColor::blue,
                          QStringLiteral("CLAUDE_CONFIG_DIR"),
                          {QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR")},
                          QStringLiteral(".claude-profiles"),
                          QStringLiteral(".claude"),
                          {},
                          QStringLiteral("~/.claude (shared)"),
                          makeHomeFolder,
                          120,
                          120,
                          false},
                         defaults)
{
    usageExecutable = &ClaudeProfiles::claudeExecutable;
    usageProbe = [](const QString& executable, const Environment& environment) {
        return EngineUsageProbe::claude(executable, environment, EngineUsageState::claudeProbeDirectory(),
                                        LocalHost::shared());
    };
    // The browser server's entries that former copies left follow this one.
    for (const EngineProfile& profile : profiles())
        BrowserMCPConfig::migrateIn(profile);
}

void ClaudeProfiles::homeReady(const EngineProfile& profile)
{
    BrowserMCPConfig::registerIn(profile);
}

std::optional<QString> ClaudeProfiles::claudeExecutable()
{
    const QStringList words = AppSettings::shared().claudeCommand().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString word = words.value(0, QStringLiteral("claude"));
    const QFileInfo named(word);
    if (word.contains(QLatin1Char('/')) && named.isFile() && named.isExecutable())
        return word;
    if (const auto found = ExecutableLookup::which(word, std::nullopt, QDir::homePath()))
        return found;
    return ExecutableLookup::which(QStringLiteral("claude"), std::nullopt, QDir::homePath());
}

auto ClaudeProfiles::statusCommand(const EngineProfile& profile, bool signingOut) const -> std::optional<StatusCommand>
{
    const std::optional<QString> executable = claudeExecutable();
    if (!executable)
        return std::nullopt;
    Environment environment = mirovanti::processEnvironment();
    // A check never waits for the login shell; a sign-out keeps the app's own search path.
    if (!signingOut)
        environment.insert(QStringLiteral("PATH"), ShellEnvironment::availablePath());
    apply(profile.id, environment);
    const QString directory = profile.resolvedDirectory().value_or(QDir::homePath() + QStringLiteral("/.claude"));
    return StatusCommand {*executable, environment, {QStringLiteral("auth"), QStringLiteral("status")},
                          {QStringLiteral("auth"), QStringLiteral("logout")},
                          [directory, executable = *executable](const QString& output, qint32) {
                              const ClaudeSignInState state = claudeSignInState(output);
                              if (state.kind == ClaudeSignInState::Kind::signedIn)
                                  markClaudeOnboarded(directory, executable);
                              return state;
                          }};
}

void ClaudeProfiles::signedIn(const QUuid& id)
{
    // Limits read while the account was signed out are refreshed at once.
    refreshUsage(id, usage().value(id).kind == EngineUsageState::Kind::signedOut);
}

void ClaudeProfiles::noteRateLimit(const CLIEvent::RateLimitInfo& notice, const QUuid& id, const QDateTime& now)
{
    const auto current = usage().constFind(id);
    if (const auto merged = claudeUsageMerged(current == usage().cend() ? std::nullopt : std::optional(*current), notice, now))
        setUsage(id, *merged);
}

} // namespace mirovanti
