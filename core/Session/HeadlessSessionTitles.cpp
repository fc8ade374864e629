#include "core/Session/HeadlessSession.h"

#include "core/Sessions/SessionTitle.h"

// The automatic title of a headless session: once per conversation, from its
// first request.

namespace mirovanti {

void HeadlessSession::beginAutomaticTitle(const QString& request)
{
    if (m_titleAttempted || m_config.name)
        return;
    if (!SessionTitle::fallback(request))
        return;
    m_titleAttempted = true;
    persistSession();
}

} // namespace mirovanti
