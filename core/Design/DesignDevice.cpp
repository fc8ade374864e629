/*
 * Ties each design device to its stored name, canvas width, title and symbol; desktop is what
 * every switch falls back to, and name lookup runs rawValue() backwards over allCases.
 */
#include "core/Design/DesignDevice.h"

namespace mirovanti {

// fromRawValue() searches this list alone, so a device missing here can never be read back from
// its name.
const std::array<DesignDevice, 3> DesignDevice::allCases {DesignDevice::desktop, DesignDevice::tablet,
                                                          DesignDevice::phone};

std::optional<DesignDevice> DesignDevice::fromRawValue(const QString& raw)
{
    // Comparing with rawValue() keeps both directions in step: "tablet" gives tablet, while
    // "Tablet" matches nothing and gives none.
    for (const DesignDevice device : allCases)
        if (device.rawValue() == raw)
            return device;
    return std::nullopt;
}

QString DesignDevice::rawValue() const
{
    switch (m_value) {
    case tablet: return QStringLiteral("tablet");
    case phone: return QStringLiteral("phone");
    case desktop: break;
    }
    return QStringLiteral("desktop");
}

int DesignDevice::width() const
{
    switch (m_value) {
    case tablet: return 768;
    case phone: return 390;
    case desktop: break;
    }
    return 1200;
}

QString DesignDevice::title() const
{
    switch (m_value) {
    case tablet: return QStringLiteral("Tablet");
    case phone: return QStringLiteral("Phone");
    case desktop: break;
    }
    return QStringLiteral("Desktop");
}

QString DesignDevice::symbol() const
{
    switch (m_value) {
    case tablet: return QStringLiteral("ipad");
    case phone: return QStringLiteral("iphone");
    case desktop: break;
    }
    return QStringLiteral("desktopcomputer");
}

} // namespace mirovanti
