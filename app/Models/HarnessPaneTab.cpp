/*
 * Reads the tab from the user defaults at each call and keeps no copy, so the stored string is the
 * one source; any string but "trajectory" counts as chat.
 */
#include "app/Models/HarnessPaneTab.h"

#include "core/Foundation/Defaults.h"

namespace mirovanti {

namespace {

const QString harnessTabKey = QStringLiteral("harnessTab");

} // namespace

HarnessPaneTabSetting& HarnessPaneTabSetting::shared()
{
    static HarnessPaneTabSetting setting;
    return setting;
}

HarnessPaneTab HarnessPaneTabSetting::value() const
{
    return Defaults::standard().storedString(harnessTabKey) == QLatin1String("trajectory") ? HarnessPaneTab::trajectory
                                                                                          : HarnessPaneTab::chat;
}

void HarnessPaneTabSetting::setValue(HarnessPaneTab tab)
{
    // Compared before the write, since value() reads the store and would already equal the new tab
    // afterwards.
    const bool changing = tab != value();
    Defaults::standard().setValue(harnessTabKey,
                                  tab == HarnessPaneTab::trajectory ? QStringLiteral("trajectory") : QStringLiteral("chat"));
    if (changing)
        Q_EMIT changed();
}

} // namespace mirovanti
