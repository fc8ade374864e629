/*
 * Asks the keychain on a worker thread whether it answers, then brings the result back to this
 * object's thread as a flag and a signal. Each check takes a ticket first, and an answer whose
 * ticket is no longer current is dropped.
 */
#include "app/Security/KeychainReach.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Security/KeychainStore.h"

#include <QtConcurrent>

namespace mirovanti {

KeychainReach& KeychainReach::shared()
{
    static KeychainReach reach;
    return reach;
}

void KeychainReach::check(const KeychainStore& keychain)
{
    const NewestAnswer::Ticket ticket = m_checks.ask();
    receivedBy(this, QtConcurrent::run([&keychain] {
        // An item nobody writes: a keychain that answers says it is absent.
        try {
            keychain.get(QStringLiteral("Mirovanti.Keychain"), QStringLiteral("reach"));
            return true;
        } catch (const KeychainStore::Failure& failure) {
            // Only a keychain failure with the not-available status means unreachable; another
            // failure still shows that something answered.
            return failure.kind() != KeychainStore::Failure::Kind::keychain
                || failure.status() != KeychainStore::Failure::notAvailable;
        }
    })).then(this, [this, ticket](bool reachable) {
        if (!m_checks.isCurrent(ticket))
            return;
        m_reachable = reachable;
        Q_EMIT changed();
    });
}

} // namespace mirovanti
