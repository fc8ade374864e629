/*
 * Talks to the design service for the signed-in account and holds the result as the account, the
 * teams, a working flag and the last failure. Calls to the service go out with the token that
 * readToken finds, and their JSON answers pass through the parsers below before any state changes.
 * Keychain work runs on m_keychainCalls and its result is handed back to this object, so
 * operations are chains of callbacks. Sign-in must store the new token before it refreshes,
 * because refresh reads the token back from storage. Signals tell listeners when the held state
 * changes.
 */
#include "app/Brisenta/BrisentaCloud.h"

#include "app/Brisenta/BrisentaLoginServer.h"
#include "app/Brisenta/BrisentaRequest.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// A missing key, a null and a value of another type all give none, so callers can supply one
// default for all of them.
std::optional<QString> jsonText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The id is the one required field. Without it there is no account, and refresh then leaves the
// current one as it was.
std::optional<BrisentaAccount> accountFrom(const Json& body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto id = jsonText(body, "id");
    if (!id)
        return std::nullopt;
    BrisentaAccount account {*id, jsonText(body, "email").value_or(QString()), jsonText(body, "name").value_or(QString()),
                             std::nullopt};
    // A missing avatar becomes an empty URL here and fails the test, so the field stays unset
    // rather than holding an empty address.
    if (const QUrl avatar(jsonText(body, "avatar").value_or(QString())); avatar.isValid() && !avatar.isEmpty())
        account.avatar = avatar;
    return account;
}

// Entries without a team or its id are dropped; none when "teams" is no
// list of objects.
std::optional<QList<BrisentaTeam>> teamsFrom(const Json& object)
{
    const auto list = object.find("teams");
    // None is not the same as an empty list: loadTeams keeps the old teams on none, while "teams":
    // [] replaces them with nothing.
    if (list == object.end() || !list->is_array())
        return std::nullopt;
    QList<BrisentaTeam> teams;
    for (const Json& entry : *list) {
        // One entry that is no object rejects the whole answer, even after good entries: [{"team":
        // {"id": "a"}}, 3] gives none, not one team.
        if (!entry.is_object())
            return std::nullopt;
        const auto team = entry.find("team");
        if (team == entry.end() || !team->is_object())
            continue;
        const auto id = jsonText(*team, "id");
        if (!id)
            continue;
        teams.append({*id, jsonText(*team, "name").value_or(QStringLiteral("Team")),
                      jsonText(*team, "ownerId").value_or(QString()),
                      jsonText(entry, "role").value_or(QStringLiteral("viewer"))});
    }
    return teams;
}

// Unlike teamsFrom this has no separate result for a malformed answer: a missing list, a list with
// an entry that is no object and a team without members all come back empty. Entries without a
// "userId" are skipped.
QList<BrisentaMember> membersFrom(const Json& object)
{
    QList<BrisentaMember> members;
    const auto list = object.find("members");
    if (list == object.end() || !list->is_array())
        return members;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            return {};
        if (const auto userID = jsonText(entry, "userId"))
            members.append({*userID, jsonText(entry, "role").value_or(QStringLiteral("viewer")), jsonText(entry, "name"),
                            jsonText(entry, "email")});
    }
    return members;
}

// A pasted invitation link gives the part after its last "/join/" and before
// any query.
QString invitationToken(const QString& pasted)
{
    if (!pasted.contains(QLatin1String("/join/")))
        return pasted;
    // For ".../join/abc?ref=1" the last piece is "abc?ref=1", and cutting it at the "?" leaves
    // "abc".
    const QStringList pieces = pasted.split(QStringLiteral("/join/"), Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    const QStringList parts = last.split(QLatin1Char('?'), Qt::SkipEmptyParts);
    // When nothing is left after the splits, as with "/join/" alone, the pasted text goes back
    // whole.
    return parts.isEmpty() ? pasted : parts.first();
}

} // namespace

BrisentaCloud& BrisentaCloud::shared()
{
    // Created on first use and not deleted, so the destructor, with its wait for keychain calls,
    // does not run for this instance at exit.
    static BrisentaCloud* account = new BrisentaCloud(designServiceOrigin(),
                                                      KeychainStore::shared(), Defaults::standard());
    return *account;
}

BrisentaCloud::BrisentaCloud(QUrl origin, const KeychainStore& store, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , openBrowser([](const QString& address) { QDesktopServices::openUrl(QUrl(address)); })
    , m_origin(std::move(origin))
    , m_store(store)
    , m_defaults(defaults)
    , m_network(new QNetworkAccessManager(this))
{
}

BrisentaCloud::~BrisentaCloud() = default;

// Signals only a real change. It touches the flag alone; setAccount is what keeps the flag in step
// with the account.
void BrisentaCloud::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged();
}

void BrisentaCloud::setAccount(std::optional<BrisentaAccount> account)
{
    // Compared before the move below, which empties the argument.
    const bool same = account == m_account;
    m_account = std::move(account);
    // The account is already in place here, so a listener of signedInChanged that asks for
    // account() gets the new one.
    setSignedIn(m_account.has_value());
    if (!same)
        Q_EMIT changed();
}

void BrisentaCloud::setWorking(bool working)
{
    m_working = working;
    Q_EMIT changed();
}

void BrisentaCloud::setFailure(const QString& failure)
{
    m_failure = failure;
    Q_EMIT changed();
}

// Reads the keychain on the pool and hands the token to done later. A keychain error counts as no
// token, and then the legacy default is tried. An empty legacy string is ignored. done is called
// without a check, so it must not be empty.
void BrisentaCloud::readToken(std::function<void(std::optional<QString>)> done)
{
    const KeychainStore* store = &m_store;
    receivedBy(this, QtConcurrent::run(&m_keychainCalls, [store]() -> std::optional<QString> {
        try {
            return BrisentaSessionToken::read(*store);
        } catch (const Error&) {
            return std::nullopt;
        }
    })).then(this, [this, done = std::move(done)](std::optional<QString> token) {
        if (!token) {
            if (auto legacy = m_defaults.storedString(tokenKey); legacy && !legacy->isEmpty()) {
                token = legacy;
                // The caller gets the legacy token at once, without waiting for the move. If the
                // write fails the default stays, and the next read tries the move again.
                storeToken(*legacy, [](std::optional<QString>) {});
            }
        }
        done(token);
    });
}

// Writes the token on the pool and passes done the error's message, or none on success. The lambda
// takes its own copy of the token, since the caller's reference may be gone by the time it runs.
void BrisentaCloud::storeToken(const QString& token, std::function<void(std::optional<QString> failure)> done)
{
    const KeychainStore* store = &m_store;
    receivedBy(this, QtConcurrent::run(&m_keychainCalls, [store, token]() -> std::optional<QString> {
        try {
            BrisentaSessionToken::write(*store, token);
            return std::nullopt;
        } catch (const Error& error) {
            return error.message();
        }
    })).then(this, [this, done = std::move(done)](std::optional<QString> failure) {
        // The legacy copy goes only once the keychain holds the token.
        if (!failure)
            m_defaults.remove(tokenKey);
        done(failure);
    });
}

void BrisentaCloud::deleteToken(std::function<void()> done)
{
    // The legacy copy has to go as well, or the next readToken would find the keychain empty, fall
    // back to it and store it again.
    m_defaults.remove(tokenKey);
    const KeychainStore* store = &m_store;
    receivedBy(this, QtConcurrent::run(&m_keychainCalls, [store] {
        try {
            BrisentaSessionToken::remove(*store);
        } catch (const Error& error) {
            // A failed removal is only logged; done still runs, so sign-out ends either way.
            qWarning("The design service's session token could not be removed from the keychain: %s", error.what());
        }
    })).then(this, std::move(done));
}

void BrisentaCloud::request(const QString& path, const QByteArray& method, const std::optional<Json>& body,
                            std::function<void(const Json& object, const std::optional<QString>& failure)> done)
{
    readToken([this, path, method, body, done = std::move(done)](std::optional<QString> token) {
        BrisentaHeaders headers;
        // Without a token the request is still sent, just with no authorization header, and the
        // service's answer decides the outcome.
        if (token)
            headers.append({"authorization", "Bearer " + token->toUtf8()});
        sendBrisentaRequest(*m_network, this, m_origin, path, method, headers, body,
                            [done](const BrisentaAnswer& answer) {
                                if (answer.succeeded())
                                    done(answer.object, std::nullopt);
                                else
                                    done(Json::object(), answer.failure(QStringLiteral("Request failed")));
                            });
    });
}

void BrisentaCloud::refresh(std::function<void()> done)
{
    readToken([this, done = std::move(done)](std::optional<QString> token) {
        // Wraps done, which may be empty, so that each way out below can call it without a test.
        const auto finish = [done] {
            if (done)
                done();
        };
        if (!token) {
            // No stored token means signed out, and that is settled without asking the service.
            setAccount(std::nullopt);
            return finish();
        }
        sendBrisentaRequest(*m_network, this, m_origin, QStringLiteral("/auth/me"), "GET",
                            {{"authorization", "Bearer " + token->toUtf8()}}, std::nullopt,
                            [this, finish](const BrisentaAnswer& answer) {
                                // An unreachable service says nothing about the token, so the
                                // account stays.
                                if (answer.transportError)
                                    return finish();
                                // Of the failure answers, 401 alone ends the session. A 500, or a
                                // 200 whose body has no id, falls through to the check below and
                                // keeps both token and account.
                                if (answer.status == 401) {
                                    setAccount(std::nullopt);
                                    return deleteToken(finish);
                                }
                                auto account = answer.status == 200 ? accountFrom(answer.object) : std::nullopt;
                                if (!account)
                                    return finish();
                                setAccount(std::move(account));
                                // The teams come last, so done runs after both the account and the
                                // team request have been dealt with.
                                loadTeams(finish);
                            });
    });
}

void BrisentaCloud::loadTeams(std::function<void()> done)
{
    request(QStringLiteral("/teams"), "GET", std::nullopt,
            [this, done = std::move(done)](const Json& object, const std::optional<QString>& failure) {
                if (!failure) {
                    // A successful answer without a usable list also leaves the teams alone, and
                    // no changed() is sent for it.
                    if (auto teams = teamsFrom(object)) {
                        m_teams = std::move(*teams);
                        Q_EMIT changed();
                    }
                }
                if (done)
                    done();
            });
}

void BrisentaCloud::signIn(std::function<void()> done)
{
    // Stays set until finish runs, through the browser wait, the keychain write and the refresh.
    setWorking(true);
    auto* login = new BrisentaLoginServer(this);
    login->capture(m_origin, openBrowser, signInDeadline,
                   [this, login, done = std::move(done)](const std::optional<QString>& token, const QString& failure) {
                       // This callback runs inside the login server's own finish method, so the
                       // object may only be deleted once control is back in the event loop.
                       login->deleteLater();
                       const auto finish = [this, done] {
                           setWorking(false);
                           if (done)
                               done();
                       };
                       if (!token) {
                           // The failure is set before finish clears the working flag, so a
                           // listener that sees the work end can already read the reason.
                           setFailure(failure);
                           return finish();
                       }
                       storeToken(*token, [this, finish](std::optional<QString> keychainFailure) {
                           if (keychainFailure) {
                               setFailure(*keychainFailure);
                               // Refreshing here would be wrong: it would use whatever token was
                               // stored before, not the one just captured.
                               return finish();
                           }
                           refresh(finish);
                       });
                   });
}

void BrisentaCloud::signOut(std::function<void()> done)
{
    readToken([this, done = std::move(done)](std::optional<QString> token) {
        // The local half of signing out. The teams and the account are cleared at once, while done
        // waits until the keychain removal has ended.
        const auto forget = [this, done] {
            m_teams.clear();
            setAccount(std::nullopt);
            // setAccount signals only when the account differs, so this makes sure the emptied
            // team list is announced too.
            Q_EMIT changed();
            deleteToken([done] {
                if (done)
                    done();
            });
        };
        if (!token)
            return forget();
        // The token is needed for this call, so it is forgotten only after the answer. The answer
        // itself is ignored: a failed logout request still signs out here.
        sendBrisentaRequest(*m_network, this, m_origin, QStringLiteral("/auth/logout"), "POST",
                            {{"authorization", "Bearer " + token->toUtf8()}}, std::nullopt,
                            [forget](const BrisentaAnswer&) { forget(); });
    });
}

// A change to the person's teams: posted, then the teams read again.
void BrisentaCloud::postThenReloadTeams(const QString& path, const Json& body, std::function<void()> done)
{
    // The flag covers both requests, the post and the reload that follows it.
    setWorking(true);
    request(path, "POST", body,
            [this, done = std::move(done)](const Json&, const std::optional<QString>& failure) {
                const auto finish = [this, done] {
                    setWorking(false);
                    if (done)
                        done();
                };
                if (failure) {
                    setFailure(*failure);
                    return finish();
                }
                // A reload that fails is not reported through failure(); the post itself succeeded
                // and the old teams stay.
                loadTeams(finish);
            });
}

void BrisentaCloud::createTeam(const QString& name, std::function<void()> done)
{
    postThenReloadTeams(QStringLiteral("/teams"), Json {{"name", name.toStdString()}}, std::move(done));
}

void BrisentaCloud::members(const QString& teamID, std::function<void(QList<BrisentaMember>)> done)
{
    // The id becomes part of the request path, so it has to yield a usable segment first. If not,
    // done is called before this method returns and nothing is sent.
    const auto segment = brisentaPathSegment(teamID);
    if (!segment)
        return done({});
    request(QStringLiteral("/teams/") + *segment, "GET", std::nullopt,
            [done = std::move(done)](const Json& object, const std::optional<QString>& failure) {
                done(failure ? QList<BrisentaMember>() : membersFrom(object));
            });
}

void BrisentaCloud::createInvite(const QString& teamID, const std::optional<QString>& email, const QString& role,
                                 std::function<void(std::optional<QString>)> done)
{
    const auto segment = brisentaPathSegment(teamID);
    if (!segment) {
        setFailure(QStringLiteral("The team has no usable id."));
        return done(std::nullopt);
    }
    Json body = {{"role", role.toStdString()}};
    // An empty address counts as none: the "email" key is left out rather than sent as an empty
    // string.
    if (email && !email->isEmpty())
        body["email"] = email->toStdString();
    request(QStringLiteral("/teams/") + *segment + QStringLiteral("/invites"), "POST", body,
            [this, done = std::move(done)](const Json& object, const std::optional<QString>& failure) {
                if (failure) {
                    setFailure(*failure);
                    return done(std::nullopt);
                }
                // The link is preferred and the token is the fallback. An answer with neither
                // gives none, without setting a failure.
                if (auto link = jsonText(object, "link"))
                    return done(link);
                done(jsonText(object, "token"));
            });
}

void BrisentaCloud::join(const QString& invitation, std::function<void()> done)
{
    postThenReloadTeams(QStringLiteral("/teams/join"), Json {{"token", invitationToken(invitation).toStdString()}},
                        std::move(done));
}

} // namespace mirovanti
