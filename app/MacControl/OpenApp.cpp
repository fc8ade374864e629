/*
 * Starts an application through gio and reports once it has come to the front. openApp() returns
 * its future at once; a continuation on the GUI thread then passes a launch failure on or begins
 * the polling in awaitActivation(), which finishes the same promise.
 */
#include "app/MacControl/DesktopEntries.h"
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QCollator>
#include <QGuiApplication>
#include <QPromise>
#include <QTimer>
#include <memory>

namespace mirovanti::MacControl {
namespace {

// 40 waits of 50 ms make the 2 s; with the look before the first wait, that is up to 41 looks.
constexpr int activationPolls = 40;
constexpr int activationPollMs = 50;

// Looks once and, if need be, books the next look with a timer, so the event loop runs between
// looks.
void awaitActivation(const std::shared_ptr<QPromise<QString>>& promise, const QString& name, int pollsLeft)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::optional<AppInfo> front = frontmostApp();
    if (pollsLeft == 0 || (front && collator.compare(front->name, name) == 0)) {
        // An application that never comes forward still counts as opened.
        promise->addResult(QStringLiteral("Activated %1.").arg(name));
        promise->finish();
        return;
    }
    QTimer::singleShot(activationPollMs, qGuiApp,
                       [promise, name, pollsLeft] { awaitActivation(promise, name, pollsLeft - 1); });
}

} // namespace

QFuture<QString> openApp(const QString& name)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const std::optional<DesktopEntry> entry = findDesktopEntry(name);
    if (!entry) {
        promise->setException(std::make_exception_ptr(MacError(QStringLiteral("No application named “%1”.").arg(name))));
        promise->finish();
        return future;
    }
    const QString shown = entry->name.isEmpty() ? name : entry->name;
    receivedBy(qGuiApp, shellAsync(QStringLiteral("/usr/bin/gio"), { QStringLiteral("launch"), entry->path }, 10))
        .then(qGuiApp, [promise, shown](QFuture<QString> launched) {
            try {
                // The continuation takes the future itself and so runs after a failure too; this
                // call rethrows the stored exception.
                launched.waitForFinished();
            } catch (...) {
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            awaitActivation(promise, shown, activationPolls);
        });
    return future;
}

} // namespace mirovanti::MacControl
