/*
 * Holds the open workspaces in memory only and the width share in the user defaults as well, with
 * one signal for both.
 */
#include "app/Web/BrowserSplit.h"

#include "core/Foundation/Defaults.h"

#include <algorithm>

namespace mirovanti {

namespace {
const QString browserSplitFractionKey = QStringLiteral("browserSplitFraction");
}

BrowserSplit& BrowserSplit::shared()
{
    static BrowserSplit split;
    return split;
}

BrowserSplit::BrowserSplit()
{
    bool isNumber = false;
    const double stored = Defaults::standard().value(browserSplitFractionKey).toDouble(&isNumber);
    // A stored 0.9 gives 0.6 and 0.05 gives 0.12, while 0, −1 or text gives 0.2.
    m_fraction = isNumber && stored > 0 ? std::clamp(stored, 0.12, 0.6) : 0.2;
}

void BrowserSplit::open(const std::optional<QUuid>& workspaceID)
{
    if (isOpen(workspaceID))
        return;
    m_open.insert(key(workspaceID));
    Q_EMIT changed();
}

void BrowserSplit::close(const std::optional<QUuid>& workspaceID)
{
    // `remove` tells whether the id was there, so closing a closed workspace stays silent.
    if (m_open.remove(key(workspaceID)))
        Q_EMIT changed();
}

void BrowserSplit::toggle(const std::optional<QUuid>& workspaceID)
{
    if (isOpen(workspaceID))
        close(workspaceID);
    else
        open(workspaceID);
}

void BrowserSplit::setFraction(double fraction)
{
    m_fraction = fraction;
    // Not clamped here: 0.7 holds for this run and is read back as 0.6 at the next start.
    Defaults::standard().setValue(browserSplitFractionKey, fraction);
    Q_EMIT changed();
}

} // namespace mirovanti
