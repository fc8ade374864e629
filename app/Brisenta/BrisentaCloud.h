#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QTcpServer;

namespace mirovanti {

class KeychainStore;

// A design-service account.
struct BrisentaAccount {
    QString id;
    QString email; // empty when the service gave none
    QString name;
    std::optional<QUrl> avatar;

    bool operator==(const BrisentaAccount&) const = default;
};

// The canvas design service's account: the session token in the keychain
// (never in the user defaults), the account it belongs to, and the browser
// sign-in that captures a new token. Main thread; keychain calls run on the
// thread pool.
class BrisentaCloud : public QObject {
    Q_OBJECT
public:
    static BrisentaCloud& shared();
    // `apiHost` is the design service's API address; `store` keeps the token.
    BrisentaCloud(QUrl apiHost, const KeychainStore& store, QObject* parent = nullptr);

    bool isSignedIn() const { return m_signedIn; }
    // Set by the account's sign-in and sign-out.
    void setSignedIn(bool signedIn);

    const std::optional<BrisentaAccount>& account() const { return m_account; }
    bool isWorking() const { return m_working; }
    const std::optional<QString>& failure() const { return m_failure; }

    // Asks the service whose the stored token is: a refused token is removed
    // and the account cleared; any other failure changes nothing. `done` runs
    // when the answer is in.
    void refresh(std::function<void()> done = {});
    // Runs the browser sign-in: a one-shot loopback listener takes the token
    // the service hands back, which is stored before refreshing. `done` runs
    // at the end, successful or not.
    void signIn(std::function<void()> done = {});

    // Where the browser sign-in starts, for the loopback address given.
    QUrl signInURL(const QUrl& callback, const QString& state) const;
    // Opens the sign-in page; tests replace it.
    std::function<void(const QUrl&)> openBrowser;

Q_SIGNALS:
    void signedInChanged();
    // The account, the working flag or the failure changed.
    void changed();

private:
    void setAccount(std::optional<BrisentaAccount> account);
    void endSignIn(std::optional<QString> failure, const std::function<void()>& done);

    QUrl m_apiHost;
    const KeychainStore& m_store;
    QNetworkAccessManager* m_network;
    QTcpServer* m_listener = nullptr;
    bool m_signedIn = false;
    std::optional<BrisentaAccount> m_account;
    bool m_working = false;
    std::optional<QString> m_failure;
};

} // namespace mirovanti
