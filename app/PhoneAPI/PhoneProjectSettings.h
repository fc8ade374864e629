#pragma once

// A project's engine accounts from the phone: the account of the project's
// current conversation, or of the whole project, changed as on the desktop.

#include "core/Phone/PhoneRequest.h"

namespace mirovanti::PhoneProjectSettings {

// "project/profile": {"ok": true} once the switch has started; its outcome
// shows on the desktop.
PhoneResponse changeProfile(const PhoneRequest& request);

} // namespace mirovanti::PhoneProjectSettings
