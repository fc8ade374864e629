/*
 * Reads, writes and deletes the token under one fixed service and account, so the three calls
 * share one item.
 */
#include "core/Security/BrisentaSessionToken.h"

#include "core/Security/KeychainStore.h"

namespace mirovanti {

std::optional<QString> BrisentaSessionToken::read(const KeychainStore& store)
{
    const std::optional<QString> token = store.get(service, account);
    // Callers need only one test for a missing token.
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

void BrisentaSessionToken::write(const KeychainStore& store, const QString& token)
{
    store.set(token, service, account);
}

void BrisentaSessionToken::remove(const KeychainStore& store)
{
    store.remove(service, account);
}

} // namespace mirovanti
