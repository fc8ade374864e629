/*
 * Gives each arriving request a numbered id, keeps the ids still waiting in one shared set, and
 * signals when a waiting one goes away.
 */
#include "core/Agent/ControlCallers.h"

namespace mirovanti {

ControlCallers& ControlCallers::shared()
{
    static ControlCallers callers;
    return callers;
}

QString ControlCallers::arrive()
{
    const QString caller = QString::number(++m_next);
    m_waiting.insert(caller);
    return caller;
}

void ControlCallers::leave(const QString& caller)
{
    m_waiting.remove(caller);
}

void ControlCallers::markGone(const QString& caller)
{
    // Only an id still in the set is announced, so an answered caller emits nothing.
    if (m_waiting.remove(caller))
        Q_EMIT gone(caller);
}

QString ControlCallers::of(const Json& body)
{
    const auto it = body.find("_caller");
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace mirovanti
