#pragma once

#include <QUuid>
#include <optional>

namespace mirovanti {

// The browser column of a workspace, for every command that opens or
// toggles it. A project shown as its agent conversation has the browser as
// a panel of its current conversation; any other workspace has the split.
namespace BrowserColumn {
void open(const std::optional<QUuid>& workspaceID);
bool isOpen(const std::optional<QUuid>& workspaceID);
void toggle(const std::optional<QUuid>& workspaceID);
} // namespace BrowserColumn

} // namespace mirovanti
