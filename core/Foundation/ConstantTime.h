#pragma once

#include <QByteArrayView>

namespace mirovanti {

// Compares a secret (a token) in time that depends only on the lengths, so
// how much of a guess was right cannot be told from how fast it is refused.
bool constantTimeEqual(QByteArrayView a, QByteArrayView b);

} // namespace mirovanti
