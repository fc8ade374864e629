/*
 * Reads a phone link request from keyed JSON; the values must stand in the order the struct
 * declares them.
 */
#include "core/Phone/PhoneLinkSummary.h"

namespace mirovanti {

PhoneLinkSummary PhoneLinkSummary::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("id"), keyed.decode<QString>("phoneName"), keyed.decode<QString>("email"),
            keyed.decode<double>("created"), keyed.decode<double>("expires")};
}

} // namespace mirovanti
