#include "app/Remote/PhonePush.h"

namespace mirovanti {

PhonePush& PhonePush::shared()
{
    static PhonePush instance;
    return instance;
}

} // namespace mirovanti
