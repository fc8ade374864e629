/*
 * Builds a snapshot of one engine account on a project's host and shows it as the foot of a
 * popover. The snapshot is gathered from the host registry and the account store, and its text,
 * folder and sign-in command are derived from that copy on request. The sign-in callback is not
 * filled in while gathering, so whoever wants the in-app button sets it before the snapshot goes
 * to the widget. The widget reads the snapshot once, while it is constructed, and does not follow
 * later changes of the host or account.
 */
#include "app/Views/Workspace/RemoteAccountStatus.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/SSHTerminalCommand.h"
#include "app/Models/Project.h"
#include "app/Style/SystemStyle.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

std::optional<RemoteAccountStatus> RemoteAccountStatus::of(HarnessProvider provider, const Project& project)
{
    // A project without a host id is local and has no remote account to describe.
    if (!project.hostID)
        return std::nullopt;
    const QString& hostID = *project.hostID;
    HostRegistry& hosts = HostRegistry::shared();
    RemoteEngineAccounts& accounts = RemoteEngineAccounts::shared();
    RemoteAccountStatus status;
    // The record is copied, so the status stays usable whatever the registry does with its own
    // later. An unknown host leaves it empty, which the name, the detail text and the sign-in
    // command each handle.
    if (const HostRecord* record = hosts.host(hostID))
        status.record = *record;
    status.hostName = status.record ? status.record->displayName : hostID;
    const std::optional<QString> profile = RemoteEngineAccounts::liveProfileName(provider, project);
    status.connected = hosts.states.value(hostID).kind == HostConnectionState::Kind::connected;
    status.account = accounts.account(hostID, provider, profile);
    // Failures are kept per host, engine and profile, the same three values the account was looked
    // up by, so a failed read of one profile does not mark another.
    status.failed = accounts.failed().contains(RemoteEngineAccounts::Key {hostID, toString(provider), profile});
    const QString base = provider == HarnessProvider::claude ? QStringLiteral("~/.claude")
        : provider == HarnessProvider::codex                 ? QStringLiteral("~/.codex")
                                                             : QStringLiteral("~");
    const QString profiles = provider == HarnessProvider::claude ? QStringLiteral("~/.claude-profiles/")
        : provider == HarnessProvider::codex                     ? QStringLiteral("~/.codex-profiles/")
                                                                 : QStringLiteral("~/.gemini-profiles/");
    // With a live profile "work", Codex gives "~/.codex-profiles/work"; without a profile it gives
    // "~/.codex". The path is written with "~" for display and is not expanded here.
    status.fallbackDirectory = profile ? profiles + *profile : base;
    return status;
}

// The tests run from the least known to the most known, and the first that applies wins: unlisted
// host, offline host, account not read yet, then what the account says. Moving a later test up
// would show stale account data for a host that cannot be reached.
QString RemoteAccountStatus::detail() const
{
    const QString& host = hostName;
    if (!record)
        return HostRegistry::unlistedText;
    if (!connected)
        return host + QStringLiteral(" offline");
    if (!account)
        return failed ? QStringLiteral("Could not check ") + host : QStringLiteral("Checking ") + host + QStringLiteral("…");
    if (account->email)
        return *account->email;
    // The login flag has three states. Unset equals neither true nor false, so it passes both
    // tests and reaches the last line, where only the existence of the account decides the text.
    if (account->loggedIn == true)
        return account->exists ? account->plan.value_or(QStringLiteral("Signed in on ") + host)
                               : QStringLiteral("Missing on ") + host;
    if (account->loggedIn == false)
        return QStringLiteral("Not signed in on ") + host;
    return account->exists ? QStringLiteral("Could not check ") + host : QStringLiteral("Missing on ") + host;
}

QString RemoteAccountStatus::folder() const
{
    return account ? account->directory : fallbackDirectory;
}

std::optional<QString> RemoteAccountStatus::signInCommand() const
{
    if (!record || !account)
        return std::nullopt;
    // The host record supplies where to connect and the account supplies what to run there, hence
    // the need for both. The connection state is not asked, so the command is available for an
    // offline host too.
    return sshTerminalCommand(*record, account->signInCommand);
}

// The parameter is moved into the member first, so the body must read m_status and not status.
RemoteAccountFooter::RemoteAccountFooter(RemoteAccountStatus status, QWidget* parent)
    : QWidget(parent)
    , m_status(std::move(status))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 10);
    column->setSpacing(6);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // The three values are passed in one arg call, which replaces them in a single pass, so a "%2"
    // inside a host name or folder stays as it is.
    auto* text = new QLabel(QStringLiteral("%1: %2 — %3").arg(m_status.hostName, m_status.folder(), m_status.detail()), this);
    text->setObjectName(QStringLiteral("state"));
    text->setFont(captionFont());
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels more: a line spacing of 14 gives 30. Longer text is
    // cut off and does not make the popover taller.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);

    // The in-app sign-in needs both a callback and a connected host.
    if (m_status.signIn && m_status.connected) {
        const bool signedIn = m_status.account && m_status.account->loggedIn == true;
        auto* signIn = new QPushButton((signedIn ? QStringLiteral("Sign in again on ") : QStringLiteral("Sign in on "))
                                           + m_status.hostName,
                                       this);
        signIn->setObjectName(QStringLiteral("signIn"));
        signIn->setFont(systemFont(11));
        // The callback is copied into the handler, so the click does not read the status again.
        connect(signIn, &QPushButton::clicked, this, [action = m_status.signIn] { action(); });
        column->addWidget(signIn, 0, Qt::AlignLeft);
    }
    if (const auto command = m_status.signInCommand()) {
        auto* copy = new QPushButton(QStringLiteral("Copy sign-in command"), this);
        copy->setObjectName(QStringLiteral("copy"));
        copy->setFont(systemFont(11));
        copy->setToolTip(*command);
        connect(copy, &QPushButton::clicked, this, [command = *command] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(command);
        });
        column->addWidget(copy, 0, Qt::AlignLeft);
    }
}

} // namespace mirovanti
