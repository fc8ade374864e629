/*
 * Holds a boolean user default in memory: the shared object reads it once, when first used, and
 * setValue() updates memory and store before it signals, so listeners find both current.
 */
#include "app/Models/ReadingEmphasisSetting.h"

#include "core/Foundation/Defaults.h"

namespace mirovanti {

namespace {
const QString readingEmphasisKey = QStringLiteral("readingEmphasis");
}

ReadingEmphasisSetting& ReadingEmphasisSetting::shared()
{
    static ReadingEmphasisSetting setting;
    return setting;
}

ReadingEmphasisSetting::ReadingEmphasisSetting()
    : m_value(Defaults::standard().boolValue(readingEmphasisKey, false))
{
}

void ReadingEmphasisSetting::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    Defaults::standard().setValue(readingEmphasisKey, value);
    Q_EMIT changed(value);
}

} // namespace mirovanti
