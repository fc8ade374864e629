/*
 * Reduces a route to text in which tree routes ending at the same path are equal, whatever nodes
 * come before it.
 */
#include "app/Views/Storage/StorageRoute.h"

namespace mirovanti {

QString StorageRoute::key() const
{
    switch (kind) {
    case Kind::overview:
        return QStringLiteral("overview");
    case Kind::tree:
        return QStringLiteral("tree:") + (nodes.empty() ? QString() : nodes.back().path);
    case Kind::category:
        break;
    }
    return QStringLiteral("category:") + (category ? category->id : QString());
}

} // namespace mirovanti
