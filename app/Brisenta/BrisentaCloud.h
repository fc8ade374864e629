#pragma once

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace mirovanti {

class Defaults;
class KeychainStore;

// A design-service account.
struct BrisentaAccount {
    QString id;
    QString email; // empty when the service gave none
    QString name;
    std::optional<QUrl> avatar;

    bool operator==(const BrisentaAccount&) const = default;
};

// A team of the account, with the account's role in it.
struct BrisentaTeam {
    QString id;
    QString name; // "Team" when the service gave none
    QString ownerID;
    QString role; // "viewer" when the service gave none

    bool operator==(const BrisentaTeam&) const = default;
};

struct BrisentaMember {
    QString userID;
    QString role; // "viewer" when the service gave none
    std::optional<QString> name;
    std::optional<QString> email;

    bool operator==(const BrisentaMember&) const = default;
};

// A request the service answered with a failure status; the message is the
// service's own "error" text or "Request failed (<status>)".
class BrisentaAPIError : public Error {
public:
    BrisentaAPIError(int status, const QString& message)
        : Error(message)
        , m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status;
};

// The canvas design service's account: the session token in the keychain
// (an earlier release's copy in the user defaults is moved there), the
// account it belongs to, its teams, members and invitations, and the browser
// sign-in that captures a new token. Main thread; keychain calls run on the
// thread pool. The token is never logged or shown.
class BrisentaCloud : public QObject {
    Q_OBJECT
public:
    static BrisentaCloud& shared();
    // `origin` is the design service's address, without a trailing slash.
    BrisentaCloud(QUrl origin, const KeychainStore& store, Defaults& defaults, QObject* parent = nullptr);
    ~BrisentaCloud() override;

    // The user-defaults key an earlier release kept the session token under.
    static inline const QString tokenKey = QStringLiteral("brisentaSessionToken");

    const QUrl& origin() const { return m_origin; }
    bool isSignedIn() const { return m_signedIn; }
    // Set by the account's sign-in and sign-out.
    void setSignedIn(bool signedIn);

    const std::optional<BrisentaAccount>& account() const { return m_account; }
    const QList<BrisentaTeam>& teams() const { return m_teams; }
    bool isWorking() const { return m_working; }
    // The last failed sign-in, team creation, invitation or join.
    const std::optional<QString>& failure() const { return m_failure; }

    // Every `done` below runs once the operation has ended, whatever the
    // outcome.

    // Asks the service whose the stored token is, then loads the teams. A
    // refused token (401) is deleted and the account cleared; any other
    // failure changes nothing.
    void refresh(std::function<void()> done = {});
    // Replaces the teams with the service's list; a failure keeps them.
    void loadTeams(std::function<void()> done = {});
    // Runs the browser sign-in (BrisentaLoginServer), stores the token it
    // captures and refreshes.
    void signIn(std::function<void()> done = {});
    // Tells the service, then forgets the token, the account and the teams.
    void signOut(std::function<void()> done = {});
    void createTeam(const QString& name, std::function<void()> done = {});
    // Empty on any failure.
    void members(const QString& teamID, std::function<void(QList<BrisentaMember>)> done);
    // The invitation's link (or its token); none on failure.
    void createInvite(const QString& teamID, const std::optional<QString>& email, const QString& role,
                      std::function<void(std::optional<QString>)> done);
    // Takes a bare invitation token or a pasted ".../join/<token>?..." link.
    void join(const QString& invitation, std::function<void()> done = {});

    // Opens the sign-in page, given as the exact address built; tests
    // replace it.
    std::function<void(const QString&)> openBrowser;
    // How long the sign-in waits for the browser to come back.
    std::chrono::milliseconds signInDeadline {std::chrono::minutes(5)};

Q_SIGNALS:
    void signedInChanged();
    // The account, the teams, the working flag or the failure changed.
    void changed();

private:
    void postThenReloadTeams(const QString& path, const Json& body, std::function<void()> done);
    // The stored token, moving the legacy default into the keychain.
    void readToken(std::function<void(std::optional<QString>)> done);
    void storeToken(const QString& token, std::function<void(std::optional<QString> failure)> done);
    void deleteToken(std::function<void()> done);
    // One request with the stored token; `done` gets the answer's object or
    // the failure's description.
    void request(const QString& path, const QByteArray& method, const std::optional<Json>& body,
                 std::function<void(const Json& object, const std::optional<QString>& failure)> done);
    void setAccount(std::optional<BrisentaAccount> account);
    void setWorking(bool working);
    void setFailure(const QString& failure);

    QUrl m_origin;
    const KeychainStore& m_store;
    Defaults& m_defaults;
    QNetworkAccessManager* m_network;
    bool m_signedIn = false;
    std::optional<BrisentaAccount> m_account;
    QList<BrisentaTeam> m_teams;
    bool m_working = false;
    std::optional<QString> m_failure;
    // The keychain calls run here: the store is only lent to this object, so its
    // destruction waits for them.
    QThreadPool m_keychainCalls;
};

} // namespace mirovanti
