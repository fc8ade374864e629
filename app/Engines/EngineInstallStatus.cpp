#include "app/Engines/EngineInstallStatus.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "app/Engines/EngineAvailability.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QtConcurrent>

namespace mirovanti {

QFuture<EngineStatus> engineInstallStatus(HarnessProvider provider)
{
    auto promise = std::make_shared<QPromise<EngineStatus>>();
    promise->start();
    const auto finish = [promise](EngineStatus status) {
        status.checkedAt = QDateTime::currentDateTimeUtc();
        if (status.provider == HarnessProvider::gemini)
            for (EngineStatus::Account& account : status.accounts)
                account.signedIn = EngineStatus::SignIn::unknown;
        promise->addResult(std::move(status));
        promise->finish();
    };
    QObject* context = QCoreApplication::instance();
    // Watched, not continued: the availability hands every caller the same refresh under way,
    // and a future keeps only its last continuation.
    auto* refreshed = new QFutureWatcher<void>(context);
    QObject::connect(refreshed, &QFutureWatcherBase::finished, context, [refreshed, provider, finish, context] {
        refreshed->deleteLater();
        EngineStatus status = EngineStatus::notInstalled(provider);
        for (const EngineStatus& found : EngineAvailability::shared().statuses(std::nullopt, false))
            if (found.provider == provider) {
                status = found;
                break;
            }
        status.version.reset();
        if (!status.executable)
            return finish(std::move(status));
        receivedBy(context, QtConcurrent::run([executable = *status.executable] {
            QThread::currentThread()->setPriority(QThread::LowPriority);
            const auto version = EngineStatus::probeVersion(executable, 3, LocalHost::shared());
            QThread::currentThread()->setPriority(QThread::InheritPriority);
            return version;
        })).then(context, [status, finish](const EngineStatus::VersionOutput& version) mutable {
            status.version = version.version;
            status.addWarnings(version.warnings);
            finish(std::move(status));
        });
    });
    refreshed->setFuture(EngineAvailability::shared().refresh(true));
    return promise->future();
}

} // namespace mirovanti
