/*
 * Keeps the installed conversation reader in a function-local static; installed() lends a raw
 * pointer, null before the first install(), which a later install() can leave dangling.
 */
#include "app/Remote/PhoneConversationAccess.h"

namespace mirovanti {

namespace {

std::shared_ptr<PhoneConversationAccess>& installedConversations()
{
    static std::shared_ptr<PhoneConversationAccess> conversations;
    return conversations;
}

} // namespace

PhoneConversationAccess* PhoneConversationAccess::installed() { return installedConversations().get(); }

void PhoneConversationAccess::install(std::shared_ptr<PhoneConversationAccess> conversations)
{
    installedConversations() = std::move(conversations);
}

} // namespace mirovanti
