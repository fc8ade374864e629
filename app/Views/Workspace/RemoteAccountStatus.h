#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Host/HostRecord.h"
#include "core/Host/HostdEngineAccount.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace mirovanti {

struct Project;

// One engine account of a server project, as its host reports it.
struct RemoteAccountStatus {
    QString hostName; // the host's display name, or its id when it is not configured
    std::optional<HostRecord> record;
    bool connected = false;
    std::optional<HostdEngineAccount> account;
    bool failed = false;          // the last read of the account failed
    QString fallbackDirectory;    // the engine's folder on the host before an account was read
    std::function<void()> signIn; // the in-app sign-in on the host, when it can run

    // The status of an engine's account for a server project; none for a local project.
    static std::optional<RemoteAccountStatus> of(HarnessProvider provider, const Project& project);
    // "box offline", "Checking box…", the e-mail, the plan, "Signed in on box", …
    QString detail() const;
    // The folder shown: the account's, else where the engine keeps it by default.
    QString folder() const;
    // "ssh -t -p <port> <user@address> '<command>'" for a terminal here; none
    // without a host record or an account, or for a user or address that
    // would read as an ssh option.
    std::optional<QString> signInCommand() const;
};

// The end of a server account's popover: where the account lives, its
// state, and how to sign it in.
class RemoteAccountFooter : public QWidget {
    Q_OBJECT
public:
    explicit RemoteAccountFooter(RemoteAccountStatus status, QWidget* parent = nullptr);
    const RemoteAccountStatus& status() const { return m_status; }

private:
    RemoteAccountStatus m_status;
};

} // namespace mirovanti
