#pragma once

#include "core/Foundation/EnumNames.h"

namespace mirovanti {

// The colours projects, areas and profiles are marked with; the table order is
// the order new projects cycle through.
enum class TintColor { blue, purple, pink, red, orange, yellow, green, teal, gray };

template <>
struct EnumNames<TintColor> {
    static constexpr std::pair<TintColor, const char*> table[] = {
        {TintColor::blue, "blue"},     {TintColor::purple, "purple"}, {TintColor::pink, "pink"},
        {TintColor::red, "red"},       {TintColor::orange, "orange"}, {TintColor::yellow, "yellow"},
        {TintColor::green, "green"},   {TintColor::teal, "teal"},     {TintColor::gray, "gray"}};
};

} // namespace mirovanti
