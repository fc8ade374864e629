#pragma once

#include "Foundation/FutureWaiters.h"
#include "Sessions/SessionRecord.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HostdClient;
struct Project;

// Keeps one connected host's sessions in step with the app's. What exists
// yet is what the mirrors of the host's conversations ask of it: whether it
// is active and its event stream open, the host's capabilities and the
// archived sessions of its projects.
class RemoteSessionBinding : public QObject {
    Q_OBJECT
public:
    // What the host is known to offer: not read yet (or the read failed), no
    // list at all, or the named capabilities.
    struct CapabilityState {
        enum class Kind { unknown, absent, known };
        Kind kind = Kind::unknown;
        QSet<QString> names;

        bool has(const QString& name) const { return kind == Kind::known && names.contains(name); }
        friend bool operator==(const CapabilityState&, const CapabilityState&) = default;
    };

    explicit RemoteSessionBinding(QObject* parent = nullptr);
    RemoteSessionBinding(QString hostID, std::shared_ptr<HostdClient> client, QObject* parent = nullptr);
    ~RemoteSessionBinding() override;

    QString hostID;
    std::shared_ptr<HostdClient> client;
    // From the start of the binding's work to its stop.
    bool active = false;
    CapabilityState capabilityState;
    // The host's archived sessions of each project.
    QHash<QUuid, std::vector<SessionRecord>> archives;

    // Active, with a client whose event stream is open.
    bool isLive() const;
    // The capabilities, read from the host first when they are unknown and
    // the binding is active (or `allowInactive`); one read at a time is
    // shared by everyone who asks. Never fails: a failed read is unknown.
    QFuture<CapabilityState> readCapabilities(bool allowInactive);

    // Registers the project's folder with the host daemon; failures stay here.
    virtual void registerProject(const Project& project);

private:
    bool m_readingCapabilities = false;
    FutureWaiters<CapabilityState> m_capabilityWaiters;
};

} // namespace mirovanti
