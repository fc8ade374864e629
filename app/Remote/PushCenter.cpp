#include "app/Remote/PushCenter.h"

namespace mirovanti {

PushCenter& PushCenter::shared()
{
    static PushCenter center;
    return center;
}

void PushCenter::notify(const QString& conversation, const QString& title, const QString& body)
{
    if (watched.contains(conversation))
        return;
    m_pending.insert(conversation, { title, body });
}

} // namespace mirovanti
