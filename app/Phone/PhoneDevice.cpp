/*
 * Holds the fixed list of phones the preview can draw and looks one up by its id.
 */
#include "app/Phone/PhoneDevice.h"

namespace mirovanti {

const std::vector<PhoneDevice>& PhoneDevice::all()
{
    using C = Cutout;
    // Built on the first call and kept for the run, so references into it stay valid. Values
    // follow the struct's field order, and the list may not be empty, because named() falls back
    // to its front.
    static const std::vector<PhoneDevice> devices {
        {QStringLiteral("iphone-17-pro"), QStringLiteral("iPhone 17 Pro"), 402, 874, 62, 12, C::island, 62, 34},
        {QStringLiteral("iphone-17-pro-max"), QStringLiteral("iPhone 17 Pro Max"), 440, 956, 62, 12, C::island, 62, 34},
        {QStringLiteral("iphone-16"), QStringLiteral("iPhone 16"), 393, 852, 55, 11, C::island, 59, 34},
        {QStringLiteral("iphone-13"), QStringLiteral("iPhone 13"), 390, 844, 47, 11, C::notch, 47, 34},
        {QStringLiteral("iphone-se"), QStringLiteral("iPhone SE"), 375, 667, 6, 13, C::none, 20, 0},
    };
    return devices;
}

const PhoneDevice& PhoneDevice::named(const QString& id)
{
    for (const PhoneDevice& device : all())
        if (device.id == id)
            return device;
    return all().front();
}

} // namespace mirovanti
