#pragma once

#include <QObject>

namespace mirovanti {

// The canvas design service's account, as far as other features ask of it:
// whether the person is signed in. No token is kept in the user defaults;
// until the account's sign-in exists here nobody is signed in.
class BrisentaCloud : public QObject {
    Q_OBJECT
public:
    static BrisentaCloud& shared();

    bool isSignedIn() const { return m_signedIn; }
    // Set by the account's sign-in and sign-out.
    void setSignedIn(bool signedIn);

Q_SIGNALS:
    void signedInChanged();

private:
    bool m_signedIn = false;
};

} // namespace mirovanti
