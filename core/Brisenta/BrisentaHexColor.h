#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

struct BrisentaRGB {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const BrisentaRGB&) const = default;
};

// "#rgb" or "#rrggbb", spaces and tabs around it allowed; none for any other
// form (no "#", an alpha part, a digit that is not hexadecimal).
std::optional<BrisentaRGB> brisentaHexColor(const QString& text);

} // namespace mirovanti
