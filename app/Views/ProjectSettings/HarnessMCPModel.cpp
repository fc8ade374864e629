/*
 * Keeps an engine's MCP servers for one project, their states and a sign-in under way, and emits
 * changed as these move on. reload fills the list at once from configuration and cache;
 * checkStatuses then fetches a live listing and, with a controllable Claude session, has stale
 * servers reconnected. add and remove run the engine's own command through the adapter and reload
 * after it. A sign-in starts in authorize, is completed through submitCallback, reconnect or
 * watchAuthorization, and is closed by endAuthorization. Work is asynchronous, so answers are
 * compared with the current check or sign-in before they are applied.
 */
#include "app/Views/ProjectSettings/HarnessMCPModel.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/ShellQuote.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Harness/HarnessText.h"
#include "core/Net/SecureOrigin.h"
#include "app/Models/EngineProfiles.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Models/AppPaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace mirovanti {

namespace {

using namespace std::chrono_literals;

// A finished future for calls that have nothing to do, so callers can chain on the result in
// either case.
QFuture<void> mcpModelDone()
{
    return QtFuture::makeReadyFuture();
}

QString mcpFailureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

bool mcpBool(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    // Only a JSON true counts; a missing key, null or the text "true" reads as false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> mcpText(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // A value of another type is treated like a missing one, as get would throw on it.
    return it != object.end() && it->is_string() ? std::optional(QString::fromStdString(it->get<std::string>()))
                                                 : std::nullopt;
}

QString disabledKey(const QUuid& project)
{
    // One entry per project. writeDisabled stores under this key and the lists are read back
    // through ClaudeMCPServers::disabled, so the two have to agree on it.
    return QStringLiteral("mcpDisabledServers.") + uuidText(project);
}

} // namespace

// The session may be null; what needs it checks first. openURL is a replaceable function, which
// lets a caller catch the page instead of opening a browser.
HarnessMCPModel::HarnessMCPModel(Project project, HarnessSession* session, std::shared_ptr<EngineMCPAdapter> adapter,
                                 QObject* parent)
    : QObject(parent)
    , session(session)
    , openURL([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_project(std::move(project))
    , m_adapter(std::move(adapter))
{
}

std::vector<HarnessMCPModel::Server> HarnessMCPModel::personal() const
{
    std::vector<Server> out;
    for (const Server& server : servers)
        if (!isOwn(server))
            out.push_back(server);
    return out;
}

bool HarnessMCPModel::isOwn(const Server& server)
{
    // For this one server the name alone decides, whatever its command.
    if (server.name == GeminiMCPConfigCore::browserServerName)
        return true;
    // The app writes its servers into an engine's file for a session; on a server host the path differs, the name not.
    const QString program = QFileInfo(AppPaths::executable()).fileName();
    // A reserved name isn't enough: the command must also run the app's program or a legacy one. A
    // server without a command, such as one reached by URL, is therefore not the app's own here.
    return EngineMCPServers::ownNames().contains(server.name) && server.command
        && (QFileInfo(*server.command).fileName() == program || AppPaths::isLegacyExecutable(*server.command));
}

bool HarnessMCPModel::shadowsOwn(const Server& server)
{
    // True for a server that took a reserved name but runs something else. Such a server stays in
    // personal() and can be removed, which isOwn would prevent.
    return EngineMCPServers::ownNames().contains(server.name) && !isOwn(server);
}

QString HarnessMCPModel::cacheKey() const
{
    return EngineMCPServers::ListingCache::key(m_adapter->provider(), m_adapter->location(), m_project.id);
}

// Does its work before returning and emits changed once; only the status check asked for with
// `recheck` comes later.
void HarnessMCPModel::reload(bool recheck)
{
    const auto cached = EngineMCPServers::ListingCache::listing(cacheKey());
    // Importable servers and the disabled list are kept for Claude only, so leftovers are cleared
    // for other engines.
    if (m_adapter->provider() != HarnessProvider::claude) {
        importable.clear();
        disabled.clear();
    } else {
        const QString defaultFile = QDir::homePath() + QStringLiteral("/.claude.json");
        const QString profileFile
            = ClaudeMCPServers::configURL(ClaudeProfiles::shared().profile(m_project.claudeProfileID).resolvedDirectory());
        importable = ClaudeMCPServers::importable(defaultFile, profileFile, m_project.path);
        disabled = ClaudeMCPServers::disabled(m_project.id, Defaults::standard());
    }
    // The adapter's configured servers win over the cached list. With neither, the servers and
    // hasListing stay as they were.
    if (auto configured = m_adapter->configuredServers()) {
        servers = std::move(*configured);
        hasListing = true;
    } else if (cached) {
        servers = cached->servers;
        hasListing = true;
    }
    // A running check may already have put fresher states in place, so cached ones are taken only
    // when none runs, and just for servers still in the list.
    if (!isChecking && cached) {
        statuses.clear();
        for (const Server& server : servers)
            if (const auto it = cached->statuses.constFind(server.name); it != cached->statuses.cend())
                statuses.insert(server.name, *it);
    }
    Q_EMIT changed();
    // Deferred to the event loop, so the caller's own steps after reload finish before the check
    // begins.
    if (recheck)
        QTimer::singleShot(0, this, [this] { checkStatuses(); });
}

QFuture<void> HarnessMCPModel::checkStatuses()
{
    // Each check takes a new number, and the highest one is current. If check 1 is still out when
    // check 2 starts, the counter is 2, and the answer to check 1 is dropped.
    const int generation = ++m_checkGeneration;
    isChecking = true;
    Q_EMIT changed();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    // The last steps: the cache takes a good listing, and the newest check ends.
    auto finish = [this, generation, done](bool listingHadError) {
        if (generation == m_checkGeneration) {
            // A listing with an error isn't stored, so the cache keeps the last good one for the
            // next reload.
            if (!listingHadError)
                EngineMCPServers::ListingCache::store({servers, statuses, std::nullopt}, cacheKey());
            isChecking = false;
            Q_EMIT changed();
        }
        // Finished even when a newer check has taken over; otherwise whoever waits on this future,
        // such as add, would hang.
        done->finish();
    };
    receivedBy(this, m_adapter->list())
        .then(this, [this, generation, finish, done](const EngineMCPServers::Listing& listing) {
            if (generation != m_checkGeneration) {
                done->finish();
                return;
            }
            // A failure that brought no servers must not empty a list already shown: the servers
            // stay, their states are dropped as unknown and the error is set. A partial listing is
            // taken over together with its error.
            if (listing.error && listing.servers.empty() && hasListing) {
                statuses.clear();
                error = listing.error;
            } else {
                servers = listing.servers;
                statuses = listing.statuses;
                hasListing = true;
                if (listing.error)
                    error = listing.error;
            }
            Q_EMIT changed();
            // Copied out because `listing` is a reference that no longer holds when the later
            // callbacks run.
            const bool hadError = listing.error.has_value();
            // Only a Claude session that takes MCP control requests can reconnect servers; for the
            // rest the listing is the final result.
            if (m_adapter->provider() != HarnessProvider::claude || !session || !session->canControlMCP()) {
                finish(hadError);
                return;
            }
            // The listing is already announced at this point, so the view isn't kept waiting while
            // the session reconnects; the repaired states are laid over it afterwards.
            receivedBy(this, session->reconnectStaleMCP(listing.statuses, false, 60s, std::nullopt, 10s, true))
                .then(this,
                      [this, generation, finish, hadError, done](const HarnessSession::MCPStatuses& repaired) {
                          if (generation != m_checkGeneration) {
                              done->finish();
                              return;
                          }
                          merge(repaired);
                          finish(hadError);
                      })
                .onFailed(this, [this, generation, finish, hadError, done](const std::exception& failure) {
                    if (generation != m_checkGeneration) {
                        done->finish();
                        return;
                    }
                    // The repair failed, not the listing, so finish still gets the listing's own
                    // result and may store it.
                    error = mcpFailureText(failure);
                    finish(hadError);
                });
        });
    return result;
}

// Gives true only if the command succeeded and the listing fetched afterwards contains the name.
QFuture<bool> HarnessMCPModel::add(const Server& server)
{
    // Refused before any command runs, since a server under a reserved name would collide with the
    // one the app writes itself.
    if (EngineMCPServers::ownNames().contains(server.name)) {
        error = server.name + QStringLiteral(" is one of Mirovanti's own servers \u2014 pick another name");
        Q_EMIT changed();
        return QtFuture::makeReadyFuture(false);
    }
    error.reset();
    isWorking = true;
    Q_EMIT changed();
    auto done = std::make_shared<QPromise<bool>>();
    done->start();
    QFuture<bool> result = done->future();
    receivedBy(this, m_adapter->add(server)).then(this, [this, server, done](const EngineMCPCommandResult& outcome) {
        isWorking = false;
        if (outcome.status != 0) {
            error = EngineMCPServers::failure(m_adapter->program(), outcome.status, outcome.output);
            Q_EMIT changed();
            done->addResult(false);
            done->finish();
            return;
        }
        didChange = true;
        // No recheck here: the check is started on the next line instead, because its end is
        // needed for the answer.
        reload(false);
        checkStatuses().then(this, [this, server, done] {
            const bool listed = std::any_of(servers.begin(), servers.end(),
                                            [&](const Server& s) { return s.name == server.name; });
            // An exit status of 0 isn't taken as proof; the name has to turn up in the listing.
            if (!listed) {
                error = m_adapter->program() + QStringLiteral(" reported success, but ") + server.name
                      + QStringLiteral(" is not in ") + m_adapter->location() + QLatin1Char('.');
            } else if (m_adapter->provider() == HarnessProvider::claude
                       && server.transport != ClaudeMCPServers::Transport::stdio
                       && statuses.value(server.name).kind == Status::Kind::needsAuth) {
                // Only offers the sign-in, for a Claude server that isn't stdio and reports
                // needing it; authorize clears the offer when it starts.
                authorizationOffer = server.name;
            }
            Q_EMIT changed();
            done->addResult(listed);
            done->finish();
        });
    });
    return result;
}

// Runs one engine command and gives whether it exited with 0. A failure leaves the list and
// didChange untouched and sets the error from the command's output.
QFuture<bool> HarnessMCPModel::perform(const QStringList& arguments, bool recheck)
{
    isWorking = true;
    error.reset();
    Q_EMIT changed();
    return receivedBy(this, m_adapter->run(arguments))
        .then(this, [this, recheck](const EngineMCPCommandResult& outcome) {
            isWorking = false;
            if (outcome.status != 0) {
                error = EngineMCPServers::failure(m_adapter->program(), outcome.status, outcome.output);
                Q_EMIT changed();
                return false;
            }
            didChange = true;
            reload(recheck);
            return true;
        });
}

QFuture<void> HarnessMCPModel::remove(const Server& server)
{
    // Checked by isOwn and not by name alone, so a foreign server under a reserved name can still
    // be removed.
    if (isOwn(server)) {
        error = server.name + QStringLiteral(" is Mirovanti's own server and cannot be removed here.");
        Q_EMIT changed();
        return mcpModelDone();
    }
    return perform(m_adapter->removeArguments(server), true).then(this, [this, server](bool removed) {
        if (!removed)
            return;
        // Servers added here keep their secrets per project, whatever the engine.
        if (!m_project.hostID) {
            try {
                ProjectMCPTokens::shared().save({}, server.name, m_project.id);
            } catch (const std::exception& failure) {
                // The engine has dropped the server by now, so a failure here is only reported and
                // the rest of the clean-up goes on.
                error = QStringLiteral("Server removed, but credentials could not be cleared: ") + mcpFailureText(failure);
            }
        }
        // The same name can still be listed after one entry is removed; its disabled mark must
        // then survive, or that server would be switched on unasked.
        const bool stillThere
            = std::any_of(servers.begin(), servers.end(), [&](const Server& s) { return s.name == server.name; });
        if (disabled.contains(server.name) && !stillThere) {
            QSet<QString> stored = ClaudeMCPServers::disabled(m_project.id, Defaults::standard());
            stored.remove(server.name);
            writeDisabled(stored);
            disabled.remove(server.name);
        }
        Q_EMIT changed();
    });
}

void HarnessMCPModel::toggle(const QString& name)
{
    // The direction follows the state on display, while the change is made to the set read afresh
    // from the defaults, so marks stored meanwhile aren't lost.
    const bool wasOff = disabled.contains(name);
    QSet<QString> stored = ClaudeMCPServers::disabled(m_project.id, Defaults::standard());
    if (wasOff)
        stored.remove(name);
    else
        stored.insert(name);
    writeDisabled(stored);
    // Read back rather than copied, so the display shows what was really stored.
    disabled = ClaudeMCPServers::disabled(m_project.id, Defaults::standard());
    didChange = true;
    Q_EMIT changed();
}

void HarnessMCPModel::writeDisabled(QSet<QString> names)
{
    Defaults& defaults = Defaults::standard();
    // An empty set removes the entry instead of storing an empty list.
    if (names.isEmpty()) {
        defaults.remove(disabledKey(m_project.id));
        return;
    }
    QStringList sorted(names.begin(), names.end());
    // A QSet has no fixed order; sorting makes equal sets store equal values.
    std::sort(sorted.begin(), sorted.end());
    defaults.setValue(disabledKey(m_project.id), sorted);
}

void HarnessMCPModel::merge(const QHash<QString, Status>& fresh)
{
    // Replaces or adds the states given and leaves servers that `fresh` doesn't mention as they
    // are.
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        statuses.insert(it.key(), it.value());
    Q_EMIT changed();
}

bool HarnessMCPModel::isConnected(const QString& name) const
{
    return statuses.value(name).kind == Status::Kind::connected;
}

// ---- Signing a server in ----------------------------------------------------------------------

bool HarnessMCPModel::canAuthorizeLive() const
{
    return m_adapter->provider() == HarnessProvider::claude && session && session->canControlMCP();
}

std::optional<QString> HarnessMCPModel::authorizationCommand(const QString& name) const
{
    if (m_adapter->provider() != HarnessProvider::claude)
        return m_adapter->loginCommand(name);
    QString command;
    // A profile with its own directory needs the variable in front, or the command would sign in
    // under the default configuration.
    if (const auto home = ClaudeProfiles::shared().profile(m_project.claudeProfileID).resolvedDirectory())
        command = QStringLiteral("CLAUDE_CONFIG_DIR=") + shellQuoted(*home) + QLatin1Char(' ');
    // The name is quoted like the directory above, so a space in it doesn't split the argument.
    return command + QStringLiteral("claude mcp login ") + shellQuoted(name);
}

bool HarnessMCPModel::isSafeSignInPage(const QUrl& url)
{
    // Tested before an address from the engine's answer is handed to the desktop to open.
    return url.isValid() && isSecureOrigin(url);
}

// Ends in one of three ways: an address came and the browser was asked to open it, leaving
// `authorizing` set for the next step; user action is required but no address came, which is an
// error; or neither, and the server is reconnected straight away.
QFuture<void> HarnessMCPModel::authorize(const QString& name)
{
    // One sign-in at a time: while `authorizing` is set a second call returns without doing
    // anything.
    if (isWorking || authorizing || !session || !session->canControlMCP())
        return mcpModelDone();
    isWorking = true;
    error.reset();
    authorizationOffer.reset();
    Q_EMIT changed();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    const Json request {{"subtype", "mcp_authenticate"}, {"serverName", name.toStdString()}};
    receivedBy(this, session->requestMCP(request, 120s, true))
        .then(this,
              [this, name, done](const Json& answer) {
                  // Must be set before reconnect is called, which returns at once without it.
                  authorizing = name;
                  callbackExpected = mcpBool(answer, "callbackExpected");
                  if (const auto page = mcpText(answer, "authUrl")) {
                      // Strict parsing makes a malformed address invalid, where the tolerant
                      // default would try to repair it.
                      const QUrl url(*page, QUrl::StrictMode);
                      if (!isSafeSignInPage(url)) {
                          error = QStringLiteral("Claude returned an invalid authorization URL.");
                          endAuthorization();
                      } else {
                          authorizationURL = url;
                          // When opening fails, the address and `authorizing` stay, so the user
                          // can try again without a new request.
                          if (!openURL || !openURL(url))
                              error = QStringLiteral("Could not open the browser. Use Open browser to try again.");
                      }
                      isWorking = false;
                      Q_EMIT changed();
                      done->finish();
                      return;
                  }
                  if (mcpBool(answer, "requiresUserAction")) {
                      error = QStringLiteral("Claude did not return an authorization URL.");
                      endAuthorization();
                      isWorking = false;
                      Q_EMIT changed();
                      done->finish();
                      return;
                  }
                  Q_EMIT changed();
                  // isWorking stays true until the reconnect is over, which keeps authorize and
                  // submitCallback from starting in between.
                  reconnect().then(this, [this, done] {
                      isWorking = false;
                      Q_EMIT changed();
                      done->finish();
                  });
              })
        .onFailed(this, [this, done](const std::exception& failure) {
            error = mcpFailureText(failure);
            endAuthorization();
            isWorking = false;
            Q_EMIT changed();
            done->finish();
        });
    return result;
}

QFuture<void> HarnessMCPModel::submitCallback(const QString& text)
{
    // Needs a sign-in under way, as the request carries that server's name.
    if (!authorizing || !session || isWorking)
        return mcpModelDone();
    isWorking = true;
    error.reset();
    Q_EMIT changed();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    const Json request {{"subtype", "mcp_oauth_callback_url"},
                        {"serverName", authorizing->toStdString()},
                        {"callbackUrl", text.trimmed().toStdString()}};
    receivedBy(this, session->requestMCP(request, 120s, true))
        .then(this,
              [this, done](const Json&) {
                  reconnect().then(this, [this, done] {
                      isWorking = false;
                      Q_EMIT changed();
                      done->finish();
                  });
              })
        .onFailed(this, [this, done](const std::exception& failure) {
            // The sign-in stays open after a failure, so another callback address can be
            // submitted.
            error = mcpFailureText(failure);
            isWorking = false;
            Q_EMIT changed();
            done->finish();
        });
    return result;
}

// Asks the session to reconnect the server, then asks for the status, and ends the sign-in only if
// that says connected. Failures go into `error` and the future still finishes normally, so the
// callers' next step runs and resets isWorking.
QFuture<void> HarnessMCPModel::reconnect()
{
    if (!authorizing || !session)
        return mcpModelDone();
    // Copied, because `authorizing` may be reset before the answers arrive.
    const QString name = *authorizing;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    const auto fail = [this, done](const std::exception& failure) {
        error = mcpFailureText(failure);
        Q_EMIT changed();
        done->finish();
    };
    receivedBy(this, session->requestMCP(Json {{"subtype", "mcp_reconnect"}, {"serverName", name.toStdString()}},
        120s, true))
        .then(this,
              [this, name, done, fail](const Json&) {
                  // The session can go away while the first request is out, so it is tested again
                  // before the second.
                  if (!session) {
                      done->finish();
                      return;
                  }
                  receivedBy(this, session->requestMCP(Json {{"subtype", "mcp_status"}}, 10s, true))
                      .then(this,
                            [this, name, done](const Json& answer) {
                                merge(ClaudeMCPServers::parseStatus(answer));
                                if (isConnected(name))
                                    endAuthorization();
                                else
                                    error = QStringLiteral("Authorization is not complete. Finish signing in and try again.");
                                Q_EMIT changed();
                                done->finish();
                            })
                      .onFailed(this, fail);
              })
        .onFailed(this, fail);
    return result;
}

QFuture<void> HarnessMCPModel::watchAuthorization()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    if (!authorizing || !session) {
        done->finish();
        return result;
    }
    // At most 150 status requests, each after a wait of watchInterval.
    watchStep(*authorizing, 150, done);
    return result;
}

void HarnessMCPModel::watchStep(QString name, int remaining, std::shared_ptr<QPromise<void>> done)
{
    // The next step is scheduled only after an answer, so requests don't pile up when the session
    // is slow.
    QTimer::singleShot(watchInterval, this, [this, name, remaining, done] {
        // Stops quietly if the caller cancelled, the session is gone, or the sign-in ended or
        // moved to another server.
        if (done->isCanceled() || authorizing != name || !session) {
            done->finish();
            return;
        }
        receivedBy(this, session->requestMCP(Json {{"subtype", "mcp_status"}}, 10s, true))
            .then(this,
                  [this, name, remaining, done](const Json& answer) {
                      // Tested again, since the sign-in may have ended while the request was out;
                      // its answer must not close a newer one.
                      if (done->isCanceled() || authorizing != name) {
                          done->finish();
                          return;
                      }
                      merge(ClaudeMCPServers::parseStatus(answer));
                      if (isConnected(name)) {
                          endAuthorization();
                          Q_EMIT changed();
                          done->finish();
                      } else if (remaining <= 1) {
                          // Counting down from 150, the 150th answer arrives with `remaining` at 1
                          // and ends the watch. `authorizing` stays set, so the connection can
                          // still be checked by hand.
                          error = QStringLiteral(
                              "Still waiting for authorization. Finish signing in, then choose Check connection.");
                          Q_EMIT changed();
                          done->finish();
                      } else {
                          watchStep(name, remaining - 1, done);
                      }
                  })
            .onFailed(this, [this, done](const std::exception& failure) {
                // One failed request ends the watch, but not the sign-in itself.
                error = mcpFailureText(failure);
                Q_EMIT changed();
                done->finish();
            });
    });
}

void HarnessMCPModel::endAuthorization()
{
    // Leaves `error` alone, so a message set just before this call remains on show.
    authorizing.reset();
    authorizationURL.reset();
    callbackExpected = false;
    Q_EMIT changed();
}

// ---- Text helpers of the add form ---------------------------------------------------------------

QMap<QString, QString> HarnessMCPModel::parsePairs(const QString& text, QChar separator)
{
    // Also splits at vertical tab, form feed, next line and the Unicode separators. A CR LF pair
    // gives an empty line in between, which is skipped for want of a separator.
    static const QRegularExpression lineBreak(QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    QMap<QString, QString> out;
    for (const QString& line : text.split(lineBreak)) {
        // Only the first separator splits: with '=', the line "A=b=c" gives the key "A" and the
        // value "b=c".
        const qsizetype at = line.indexOf(separator);
        if (at < 0)
            continue;
        const QString key = mirovanti::text::trimmedWhiteSpace(QStringView(line).left(at));
        if (key.isEmpty())
            continue;
        // A repeated key keeps its last value, and an empty value is kept as such; only an empty
        // key drops the line.
        out.insert(key, mirovanti::text::trimmedWhiteSpace(QStringView(line).mid(at + 1)));
    }
    return out;
}

} // namespace mirovanti
