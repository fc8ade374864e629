#include "app/Models/EngineStatus.h"

#include <algorithm>

namespace mirovanti {

EngineStatus::SignIn EngineStatus::signedIn() const
{
    const auto any = [&](SignIn state) {
        return std::any_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.signedIn == state; });
    };
    if (any(SignIn::yes))
        return SignIn::yes;
    if (accounts.empty() || any(SignIn::unknown))
        return SignIn::unknown;
    return SignIn::no;
}

} // namespace mirovanti
