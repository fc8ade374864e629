/*
 * Turns a paired phone into JSON and back. Both directions spell the same key names, so a key
 * renamed in one must be renamed in the other, or what was saved no longer loads.
 */
#include "core/Phone/PairedPhone.h"

namespace mirovanti {

Json PairedPhone::toJson(bool withSecrets) const
{
    Json object = { { "id", uuidText(id).toStdString() }, { "name", name.toStdString() },
        { "pairedAt", referenceSeconds(pairedAt) } };
    if (withSecrets) {
        object["token"] = token.toStdString();
        putIfPresent(object, "callKey", callKey);
        putIfPresent(object, "deviceSecret", deviceSecret);
    }
    putIfPresent(object, "lastSeen", lastSeen);
    putIfPresent(object, "linkedEmail", linkedEmail);
    return object;
}

PairedPhone PairedPhone::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    PairedPhone phone;
    phone.id = keyed.decode<QUuid>("id");
    phone.name = keyed.decode<QString>("name");
    phone.pairedAt = keyed.decode<QDateTime>("pairedAt");
    phone.lastSeen = keyed.decodeIfPresent<QDateTime>("lastSeen");
    phone.linkedEmail = keyed.decodeIfPresent<QString>("linkedEmail");
    // A record written without secrets still decodes. Its token is then empty, and
    // PhoneDevices::isValid matches no phone by it, as it refuses an empty token before comparing.
    phone.token = keyed.decode<QString>("token", QString());
    phone.callKey = keyed.decodeIfPresent<QString>("callKey");
    phone.deviceSecret = keyed.decodeIfPresent<QString>("deviceSecret");
    return phone;
}

} // namespace mirovanti
