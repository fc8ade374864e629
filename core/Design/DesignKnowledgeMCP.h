#pragma once

#include <QString>

namespace mirovanti {

// The design-knowledge MCP server (stdio). Until its tools exist it serves none.
namespace DesignKnowledgeMCP {

inline const QString serverName = QStringLiteral("design-knowledge");
[[noreturn]] void run();

} // namespace DesignKnowledgeMCP
} // namespace mirovanti
