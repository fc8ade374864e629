#pragma once

#include "Foundation/EnumNames.h"

namespace mirovanti {

// The colours projects, areas and profiles are marked with; the table order is
// the order new projects cycle through.
enum class TintColor { Blue, Purple, Pink, Red, Orange, Yellow, Green, Teal, Gray };

template <>
struct EnumNames<TintColor> {
    static constexpr std::pair<TintColor, const char*> table[] = {
        {TintColor::Blue, "blue"},     {TintColor::Purple, "purple"}, {TintColor::Pink, "pink"},
        {TintColor::Red, "red"},       {TintColor::Orange, "orange"}, {TintColor::Yellow, "yellow"},
        {TintColor::Green, "green"},   {TintColor::Teal, "teal"},     {TintColor::Gray, "gray"}};
};

} // namespace mirovanti
