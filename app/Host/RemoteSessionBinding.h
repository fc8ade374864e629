#pragma once

#include "Harness/HarnessItem.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace mirovanti {

class HarnessSession;
class HostdClient;
struct Project;

// Keeps one connected host's sessions in step with the app's.
class RemoteSessionBinding : public QObject {
    Q_OBJECT
public:
    // What the host's daemon said it offers: a list of capability names, no
    // list at all (an older daemon), or nothing known yet.
    struct CapabilityState {
        enum class Kind { known, unknown, absent };
        Kind kind = Kind::unknown;
        QSet<QString> names; // of known

        bool operator==(const CapabilityState&) const = default;
    };

    using QObject::QObject;

    // Registers the project's folder with the host daemon; failures stay here.
    virtual void registerProject(const Project& project);

    // The host session's rows before the row `before`: up to `limit` of
    // them, oldest first, and whether it holds older ones. Fails with the
    // host's error.
    struct EarlierPage {
        std::vector<HarnessItem> rows;
        bool hasMore = false;
    };
    virtual QFuture<EarlierPage> earlierPage(HarnessSession& session, const QString& before, int limit);
    // Reloads the mirror's rows from the host; fails with the host's error.
    virtual QFuture<void> readItems(HarnessSession& session);

    // The binding serves its host's sessions now.
    bool active = false;
    // The host daemon's client.
    std::shared_ptr<HostdClient> client;

    const CapabilityState& capabilities() const { return m_capabilities; }
    // The capabilities, read from "/host/info" while nothing is known yet
    // and the binding is active (or `allowInactive`); a read under way is
    // joined, a failed one leaves them unknown. Never fails.
    QFuture<CapabilityState> readCapabilities(bool allowInactive);

private:
    CapabilityState m_capabilities;
    std::optional<QFuture<CapabilityState>> m_capabilityRead;
};

} // namespace mirovanti
