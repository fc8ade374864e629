#pragma once

#include "core/Phone/PairedPhone.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

// Paired phones kept in a JSON file the creator names, tokens and all,
// behind one lock, for use from any thread without the application's
// defaults. The folder is made 0700 and the file written 0600 from its
// first byte. No pairing code and no call worker here.
class PhoneDevices {
public:
    using Device = PairedPhone;
    using Clock = std::function<QDateTime()>;

    explicit PhoneDevices(
        QString path, Clock now = [] { return QDateTime::currentDateTimeUtc(); });

    std::vector<Device> devices() const;
    // An empty name stays empty.
    Device mint(const QString& deviceName, const std::optional<QString>& linkedEmail = std::nullopt);
    // Every phone is compared, whichever matches; lastSeen is written when a
    // minute or more old.
    bool isValid(const QString& token);
    void revoke(const QUuid& id);

    // A phone's credentials; an empty worker address is the default one.
    static Json credentials(const Device& device, const QString& worker);

private:
    void save();

    QString m_path;
    Clock m_now;
    mutable std::mutex m_lock;
    std::vector<Device> m_stored;
};

} // namespace mirovanti
