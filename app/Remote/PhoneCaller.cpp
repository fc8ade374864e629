#include "app/Remote/PhoneCaller.h"

#include "core/Foundation/Defaults.h"

namespace mirovanti {

PhoneCaller& PhoneCaller::shared()
{
    static PhoneCaller caller(Defaults::standard());
    return caller;
}

PhoneCaller::PhoneCaller(Defaults& defaults)
    : m_defaults(defaults)
{
}

QString PhoneCaller::workerURL() const
{
    return m_defaults.storedString(workerURLKey).value_or(QString());
}

} // namespace mirovanti
