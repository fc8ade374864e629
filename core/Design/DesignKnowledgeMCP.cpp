#include "Design/DesignKnowledgeMCP.h"

#include "Engines/GeminiMCPConfigCore.h"

namespace mirovanti::DesignKnowledgeMCP {

void run()
{
    GeminiMCPConfigCore::serveNothing(serverName);
}

} // namespace mirovanti::DesignKnowledgeMCP
