#include "app/Harness/Hooks/TeamPresenceHooks.h"

#include "app/Harness/Session/FileClaims.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Brisenta/BrisentaCloud.h"
#include "app/Team/TeamPresence.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace mirovanti {
namespace {

std::optional<QString>& presenceToken()
{
    static std::optional<QString> token;
    return token;
}

// The keychain may take its time: the token is read on the pool, at launch
// and again at every sign-in and sign-out, and kept for presence to ask;
// a new one reaches the projects already asked for.
void readPresenceToken()
{
    QThreadPool::globalInstance()->start([] {
        std::optional<QString> token;
        try {
            token = BrisentaSessionToken::read(KeychainStore::shared());
        } catch (const KeychainStore::Failure&) {
            // no keychain: no token, so no presence
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [token] {
            if (std::exchange(presenceToken(), token) != token)
                TeamPresence::tokenChanged();
        });
    });
}

} // namespace

void installTeamPresenceHooks()
{
    TeamPresence::Hooks& hooks = TeamPresence::hooks();
    hooks.token = [] { return presenceToken(); };
    readPresenceToken();
    QObject::connect(&BrisentaCloud::shared(), &BrisentaCloud::signedInChanged, QCoreApplication::instance(),
                     readPresenceToken);
    hooks.isAlive = [](const QUuid& conversation) {
        const HarnessSession* thread = HarnessSession::thread(conversation);
        return thread && (thread->isRunning() || thread->isBusy());
    };
    hooks.remoteClaim = [](const QString& path, const RemoteClaim& claim, const QUuid& projectID) {
        FileClaims::remoteClaim(path, claim, projectID);
    };
}

} // namespace mirovanti
