#pragma once

#include "Foundation/Environment.h"

#include <QStringList>

namespace mirovanti {

// The models agy offers an account.
namespace GeminiModels {

struct Catalog {
    enum class State { unavailable, discovering, listed };
    QStringList slugs;
    State state = State::unavailable;
};

// The catalogue of an agy home. agy is not asked for its list yet, so every
// home's catalogue is unavailable: no model is ruled out, none is offered.
inline Catalog catalog(const QString& /*home*/, const Environment& /*environment*/)
{
    return {};
}

} // namespace GeminiModels
} // namespace mirovanti
