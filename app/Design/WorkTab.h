#pragma once

#include "core/Foundation/EnumNames.h"

namespace mirovanti {

// What a project's workspace shows on top: its agent, its terminals, its
// design studio or its meeting.
enum class WorkTab { agent, terminal, design, meet };

template <>
struct EnumNames<WorkTab> {
    static constexpr std::pair<WorkTab, const char*> table[] = {
        {WorkTab::agent, "agent"}, {WorkTab::terminal, "terminal"}, {WorkTab::design, "design"}, {WorkTab::meet, "meet"}};
};

} // namespace mirovanti
