/*
 * Builds the JSON a paired phone keeps from its device record, the push topic and the call
 * worker's address.
 */
#include "app/Remote/PhoneCredentials.h"

#include "app/Host/HostPhoneRegistration.h"
#include "app/Remote/PhoneCaller.h"

namespace mirovanti::PhoneAPI {

Json credentials(const PhoneAuth::Device& device, const QString& topic, const std::optional<QString>& worker)
{
    // Trimmed before the empty check, so an address of only spaces also gets the default.
    QString address = worker.value_or(PhoneCaller::shared().workerURL()).trimmed();
    if (address.isEmpty())
        address = HostPhoneRegistration::defaultWorkerURL;
    // A missing secret or call key becomes an empty string, so both fields are present either way.
    return {
        { "token", device.token.toStdString() },
        { "push", { { "service", "ntfy" }, { "topic", topic.toStdString() } } },
        { "call",
            {
                { "worker", address.toStdString() },
                { "device", uuidText(device.id).toStdString() },
                { "deviceSecret", device.deviceSecret.value_or(QString()).toStdString() },
                { "callKey", device.callKey.value_or(QString()).toStdString() },
            } },
    };
}

} // namespace mirovanti::PhoneAPI
