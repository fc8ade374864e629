#include "Models/AppSettings.h"

namespace mirovanti {

AppSettings& AppSettings::shared()
{
    static AppSettings settings;
    return settings;
}

} // namespace mirovanti
