#pragma once

// The phone's own chats as the phone reaches them: list, open, read, send,
// stop and delete, over the shared PhoneChatStore. GUI thread.

#include "core/Phone/PhoneRequest.h"

namespace mirovanti {
class PhoneChatStore;
}

namespace mirovanti::PhoneChats {

// The list says once that the stored chats could not be read ("notice").
PhoneResponse chats(const PhoneRequest& request, PhoneChatStore& store);
PhoneResponse chatNew(const PhoneRequest& request, PhoneChatStore& store);
PhoneResponse chatMessages(const PhoneRequest& request, const PhoneChatStore& store);
PhoneResponse chatSend(const PhoneRequest& request, PhoneChatStore& store);
PhoneResponse chatCancel(const PhoneRequest& request, PhoneChatStore& store);
PhoneResponse chatDelete(const PhoneRequest& request, PhoneChatStore& store);

} // namespace mirovanti::PhoneChats
