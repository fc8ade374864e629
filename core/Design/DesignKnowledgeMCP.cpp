#include "core/Design/DesignKnowledgeMCP.h"

#include "core/Engines/GeminiMCPConfigCore.h"

namespace mirovanti::DesignKnowledgeMCP {

void run()
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::DesignKnowledgeMCP
