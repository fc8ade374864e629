#pragma once

#include "core/Foundation/Environment.h"
#include "core/Foundation/Json.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// The MCP server entries a session gets for design work.
namespace DesignMCPConfiguration {

// Always "design-knowledge"; "design-studio" in full mode for a design root,
// read-only for a work project and its root, bare only when `includeUnchosen`.
// `environment` goes to the design-studio entry alone.
Json servers(const QString& binary, const std::optional<QString>& designRoot, const std::optional<QString>& workRoot,
             const std::optional<QUuid>& workProjectID, const Environment& environment, bool includeUnchosen);

} // namespace DesignMCPConfiguration
} // namespace mirovanti
