#pragma once

// The phone's evening-call and voice routes: the call brief and knowledge
// search for its voice agent, a test of the legacy push, a voice token minted
// with the Gemini key (which never leaves this computer), the evening-call
// settings and the day's digest. They check, call the services and shape the
// answer; none throws. GUI thread.

#include "core/Phone/PhoneRequest.h"
#include "core/Voice/LiveVoiceToken.h"

#include <QDateTime>
#include <QFuture>
#include <memory>

namespace mirovanti {

class DailySummaryAccess;
class LiveVoiceKeyStorage;
class PhoneCaller;
class PushCenter;

namespace PhoneCallRoutes {

inline const QString defaultModel = QStringLiteral("gemini-3.8-live");
constexpr double tokenSeconds = 1800;
constexpr double newSessionSeconds = 120;

// "call/brief": {"brief"}.
QFuture<PhoneResponse> callBrief(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries);
// "knowledge": {"text"}; "q" is searched as given.
QFuture<PhoneResponse> knowledge(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries);
// "push/test": {"sent", "topic"}.
QFuture<PhoneResponse> pushTest(const PushCenter& push);
// "live/token", POST only: the minted token's {"token", "expiresAt", "newSessionExpiresAt", "model"}.
QFuture<PhoneResponse> liveToken(const PhoneRequest& request, std::shared_ptr<const LiveVoiceKeyStorage> key,
                                 const LiveVoiceToken::Transport& transport);
// "call/settings": a POST applies what it carries; every method answers the settings.
PhoneResponse callSettings(const PhoneRequest& request, PhoneCaller& caller);
// "status/daily": the day's digest as the store gives it.
QFuture<PhoneResponse> statusDaily(const PhoneRequest& request, std::shared_ptr<DailySummaryAccess> summaries);

} // namespace PhoneCallRoutes
} // namespace mirovanti
