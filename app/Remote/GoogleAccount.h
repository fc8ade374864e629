#pragma once

#include "core/Foundation/FutureWaiters.h"

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWidget;

namespace mirovanti {

class AccountSecretStorage;
class LoopbackHttpServer;
class SerialQueue;

// The desktop's Google account, through which computers and phones are
// linked. Signing in opens Google's page in the browser (authorisation code
// with PKCE); the redirect comes back to a one-shot listener on loopback.
// The ID and refresh tokens live in the account's secret storage, never in
// the defaults. Signing in and out run in the background and publish their
// outcome here: the profile while signed in, the last failure as a sentence.
class GoogleAccount : public QObject {
    Q_OBJECT
public:
    struct Profile {
        QString sub; // the account's stable subject identifier
        QString email;
        std::optional<QString> name;
        std::optional<QString> picture; // the picture's address

        bool operator==(const Profile&) const = default;
    };

    struct Options {
        AccountSecretStorage* storage = nullptr;
        QString clientID;
        // Google's endpoints: the authorisation page, and /token and /revoke.
        QUrl authorization = QUrl(QStringLiteral("https://accounts.google.com"));
        QUrl tokens = QUrl(QStringLiteral("https://oauth2.googleapis.com"));
        // Opens the authorisation page in the browser.
        std::function<bool(const QUrl&)> open;
        // Ends this computer's registration; runs first when signing out.
        std::function<QFuture<void>()> deregister;
        // Seconds since 1970.
        std::function<double()> now;
        std::chrono::milliseconds redirectWait { 300000 };
    };

    static GoogleAccount& shared();
    // Replaces the shared account (tests bring accounts of their own).
    static void install(std::unique_ptr<GoogleAccount> account);
    // Every read and write of the account's secrets, in the order they were
    // asked for: a sign-out's deletions always come after a sign-in's writes.
    // The keychain may take seconds to answer; the GUI thread never waits.
    static SerialQueue& keychainQueue();

    // Signed out, keeping nothing (for accounts that stand in).
    explicit GoogleAccount(QObject* parent = nullptr);
    // Restores the profile from the stored ID token, expired or not.
    explicit GoogleAccount(Options options, QObject* parent = nullptr);
    ~GoogleAccount() override;

    // Present exactly while signed in.
    const std::optional<Profile>& profile() const { return m_profile; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The sign-in page while no browser opened it: the sign-in waits for it
    // to be opened by hand, and lastError says so.
    const std::optional<QUrl>& unopenedLink() const { return m_unopenedLink; }
    // Puts that link on the clipboard, for a browser elsewhere on this computer.
    void copyUnopenedLink() const;
    static inline const QString noBrowserText = QStringLiteral(
        "No browser opened for the Google sign-in. Copy the link and open it in a browser on this computer.");

    // Ends when the sign-in has ended, anchored to the window (none: the
    // account picks one). Failures land in lastError; nothing is thrown.
    virtual QFuture<void> signIn(QWidget* window);
    virtual QFuture<void> signOut();
    // An ID token good for 60 more seconds, refreshed when needed; one
    // refresh at a time, shared by its callers.
    QFuture<QString> idToken();

Q_SIGNALS:
    void changed();

protected:
    void setProfile(const std::optional<Profile>& profile);
    void setLastError(const std::optional<QString>& error);

private:
    struct SignIn;

    QString redirectURI() const;
    void redirected(const QUrl& callback);
    void endSignIn(const std::optional<QString>& failure);
    QFuture<QString> tokenRequest(const QMap<QString, QString>& fields);
    QFuture<std::pair<int, QByteArray>> post(const QUrl& url, const QByteArray& body, bool form);

    Options m_options;
    std::optional<Profile> m_profile;
    std::optional<QString> m_lastError;
    std::optional<QUrl> m_unopenedLink;
    QNetworkAccessManager* m_network = nullptr;
    std::unique_ptr<SignIn> m_signIn;
    // The ID token as last read or written, so a fresh one is handed out
    // without asking the keychain.
    std::optional<QString> m_idToken;
    // Callers of idToken() waiting for the one refresh in flight.
    FutureWaiters<QString> m_refreshWaiters;
    bool m_refreshing = false;
    bool m_signingOut = false;
    // Counts sign-outs, so an answer to a request made before one is dropped.
    int m_generation = 0;
};

} // namespace mirovanti
