#pragma once

#include "Foundation/FutureWaiters.h"
#include "Harness/HarnessItem.h"
#include "Sessions/SessionRecord.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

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

        // Known to be offered.
        bool has(const QString& name) const { return kind == Kind::known && names.contains(name); }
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
    // The host's archived sessions of each project.
    QHash<QUuid, std::vector<SessionRecord>> archives;

    // Active, with a client whose event stream is open.
    bool isLive() const;

    const CapabilityState& capabilities() const { return m_capabilities; }
    // The capabilities, read from "/host/info" while nothing is known yet
    // and the binding is active (or `allowInactive`); a read under way is
    // joined, a failed one leaves them unknown. Never fails.
    QFuture<CapabilityState> readCapabilities(bool allowInactive);

private:
    CapabilityState m_capabilities;
    // Everyone waiting for the read under way (a future takes one continuation).
    bool m_readingCapabilities = false;
    FutureWaiters<CapabilityState> m_capabilityWaiters;
};

} // namespace mirovanti
