#include "app/Remote/PhoneAuth.h"

#include <algorithm>

namespace mirovanti {

PhoneAuth& PhoneAuth::shared()
{
    static PhoneAuth auth;
    return auth;
}

PhoneAuth::PhoneAuth(QObject* parent)
    : QObject(parent)
{
}

void PhoneAuth::revoke(const QUuid& id)
{
    std::vector<Device> kept = m_devices;
    std::erase_if(kept, [&](const Device& device) { return device.id == id; });
    setDevices(kept);
}

void PhoneAuth::setDevices(const std::vector<Device>& devices)
{
    if (devices == m_devices)
        return;
    m_devices = devices;
    Q_EMIT changed();
}

} // namespace mirovanti
