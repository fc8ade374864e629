#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace mirovanti {

// The desktop's Google account, through which computers and phones are
// linked. Signing in and out run in the background and publish their outcome
// here: the profile while signed in, the last failure as a sentence. The
// Google sign-in itself is not part of the program yet, so this account
// stays signed out and says so when asked to sign in.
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

    static GoogleAccount& shared();
    // Replaces the shared account (tests bring accounts of their own).
    static void install(std::unique_ptr<GoogleAccount> account);

    explicit GoogleAccount(QObject* parent = nullptr);

    // Present exactly while signed in.
    const std::optional<Profile>& profile() const { return m_profile; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Ends when the sign-in has ended, anchored to the window (none: the
    // account picks one). Failures land in lastError; nothing is thrown.
    virtual QFuture<void> signIn(QWidget* window);
    virtual QFuture<void> signOut();

Q_SIGNALS:
    void changed();

protected:
    void setProfile(const std::optional<Profile>& profile);
    void setLastError(const std::optional<QString>& error);

private:
    std::optional<Profile> m_profile;
    std::optional<QString> m_lastError;
};

} // namespace mirovanti
