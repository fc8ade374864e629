#pragma once

#include "app/Remote/PhoneAuth.h"

#include <QString>

namespace mirovanti {

class Defaults;

// The evening-call service as far as pairing needs it: the call worker's
// address setting. Calls, and this computer's secret at the worker, come
// with the call worker's client; until then nothing is configured and no
// phone is registered or unregistered there.
class PhoneCaller {
public:
    static inline const QString workerURLKey = QStringLiteral("phoneCall.workerURL");

    static PhoneCaller& shared();
    explicit PhoneCaller(Defaults& defaults);

    // As typed in the settings; empty when unset.
    QString workerURL() const;
    bool isConfigured() const { return false; }
    void registerDevice(const PhoneAuth::Device&) { }
    void unregisterDevice(const PhoneAuth::Device&) { }

private:
    Defaults& m_defaults;
};

} // namespace mirovanti
