#pragma once

#include "core/Harness/ThreadOptions.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace mirovanti {

class HarnessSession;

// Stands between a thread view and its conversation: announces a change
// only when one of the five facts the view shows changes (whether the
// transcript is empty, the count of refused commands, the permission mode,
// the start-up error, the Claude session its trajectory follows), so
// streamed rows never redraw the view. One
// announcement per fact that changed; none at creation.
class HarnessThreadObservation : public QObject {
    Q_OBJECT
public:
    explicit HarnessThreadObservation(HarnessSession& session, QObject* parent = nullptr);

Q_SIGNALS:
    void willChange();

private:
    struct Facts {
        bool isEmpty = true;
        int refusedByPermissions = 0;
        HarnessPermission permission = HarnessPermission::bypassPermissions;
        std::optional<QString> startupError;
        std::optional<QString> claudeSessionID;
    };
    static Facts facts(const HarnessSession& session);
    void compare();

    QPointer<HarnessSession> m_session;
    Facts m_last;
};

} // namespace mirovanti
