#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// The phones paired with this computer. Pairing itself is not part of the
// program yet; the store holds what it is given and lets a phone go.
class PhoneAuth : public QObject {
    Q_OBJECT
public:
    struct Device {
        QUuid id;
        QString name;
        QDateTime pairedAt;
        std::optional<QDateTime> lastSeen;
        std::optional<QString> linkedEmail; // none: paired with a code

        bool operator==(const Device&) const = default;
    };

    static PhoneAuth& shared();

    explicit PhoneAuth(QObject* parent = nullptr);

    const std::vector<Device>& devices() const { return m_devices; }
    // Forgets every phone with the id, at once and without asking.
    virtual void revoke(const QUuid& id);

Q_SIGNALS:
    void changed();

protected:
    void setDevices(const std::vector<Device>& devices);

private:
    std::vector<Device> m_devices;
};

} // namespace mirovanti
