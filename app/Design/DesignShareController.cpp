/*
 * Drives the life of a share as a chain of continuations on the controller's own thread, with only
 * the bundle build on a worker. Creating a share saves its record, starts the watcher and runs a
 * first upload; later file changes restart a timer that leads to the same upload. Uploads never
 * overlap: m_running marks the loop as active, m_again asks it for one more pass, and m_loopEnded
 * releases those waiting for its end. Each pass works on a copy of the record, and only finishPass
 * writes results back. Upload errors end up in m_failure, not in the returned futures.
 */
#include "app/Design/DesignShareController.h"

#include "app/Design/DesignShareWatcher.h"
#include "core/Design/DesignPublicationLock.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Models/AppPaths.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// Makes the path absolute and removes "." and ".." parts without following links, so "/a/./b" and
// "/a/b/" both become "/a/b".
QString standardized(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

QFuture<void> done()
{
    return QtFuture::makeReadyFuture();
}

} // namespace

DesignShareController& DesignShareController::shared(const QString& root)
{
    static QHash<QString, DesignShareController*> live;
    static QPointer<QNetworkAccessManager> network;
    const QString key = standardized(root);
    if (DesignShareController* controller = live.value(key))
        return *controller;
    // One network manager serves the controllers of all roots; like them, it belongs to the
    // application object.
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    auto* controller = new DesignShareController(
        root, DesignShareClient(DesignShareClient::defaultOrigin(), network),
        DesignShareStore(AppPaths::support(QStringLiteral("design-shares"), true), KeychainStore::shared()),
        std::chrono::milliseconds(2500), QCoreApplication::instance());
    live.insert(key, controller);
    return *controller;
}

DesignShareController::DesignShareController(QString root, DesignShareClient client, DesignShareStore store,
                                             std::chrono::milliseconds debounce, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_client(std::move(client))
    , m_store(std::move(store))
    , m_debounce(debounce)
{
    m_record = m_store.load(m_root);
    if (!m_record)
        return;
    // Set without the signal, as nothing can be connected during construction. The zero wait below
    // lets the first pass start from the event loop. No digest is known yet, so that pass sends
    // the JSON even if the design is unchanged.
    m_phase = Phase::live;
    startWatching();
    schedule(std::chrono::milliseconds(0));
}

// Defined here because destroying m_watcher needs the complete DesignShareWatcher type, which the
// header only declares.
DesignShareController::~DesignShareController() = default;

void DesignShareController::setPhase(Phase phase)
{
    m_phase = phase;
    Q_EMIT changed();
}

void DesignShareController::setFailure(std::optional<QString> failure)
{
    m_failure = std::move(failure);
    Q_EMIT changed();
}

QString DesignShareController::describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

QFuture<void> DesignShareController::share()
{
    if (m_record || m_phase != Phase::off)
        return done();
    // Needs no signal of its own: setPhase emits changed right after, which covers both values.
    m_failure.reset();
    setPhase(Phase::starting);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // With this object as context the continuation runs on its thread and is dropped if the
    // controller is destroyed first.
    m_client.create().then(this, [this, promise](QFuture<DesignShareClient::Created> answer) {
        const auto fail = [this, promise](const QString& text) {
            m_failure = text;
            setPhase(m_record ? Phase::live : Phase::off);
            promise->finish();
        };
        DesignShareClient::Created created;
        try {
            created = awaitHostResult(answer);
        } catch (const std::exception& error) {
            return fail(describe(error));
        }
        const DesignShareRecord record {created.slug, created.url, created.token, std::nullopt, {}};
        try {
            m_store.save(record, m_root);
        } catch (const std::exception& error) {
            // Nobody could stop a link left without its record: it goes first.
            const QString text = describe(error);
            // The share just created is deleted again, and the error shown is the one from saving,
            // whether or not this deletion succeeds.
            m_client.remove(created.slug, created.token).then(this, [fail, text](QFuture<void> removed) {
                try {
                    removed.waitForFinished();
                } catch (const std::exception&) {
                }
                fail(text);
            });
            return;
        }
        // The record has to be in place before upload, since a pass without one ends at once.
        m_record = record;
        setPhase(Phase::live);
        startWatching();
        upload().then(this, [promise](QFuture<void>) { promise->finish(); });
    });
    return promise->future();
}

void DesignShareController::startWatching()
{
    // Notices are queued, so filesChanged runs after the watcher's callback has returned instead
    // of inside it.
    m_watcher = std::make_unique<DesignShareWatcher>(m_root, [self = QPointer(this)] {
        QMetaObject::invokeMethod(
            self, [self] { self->filesChanged(); }, Qt::QueuedConnection);
    });
}

void DesignShareController::filesChanged()
{
    // A queued notice can still arrive after sharing has stopped; without a record it is ignored.
    if (m_record)
        schedule(m_debounce);
}

void DesignShareController::schedule(std::chrono::milliseconds after)
{
    // Each call replaces the waiting timer. With a 2.5 s wait, changes at 0 s and 2 s lead to one
    // upload at 4.5 s.
    delete m_pending;
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setTimerType(Qt::PreciseTimer);
    connect(m_pending, &QTimer::timeout, this, [this] {
        // The timer is still emitting its signal here, so it is deleted later. The pointer is
        // cleared at once so that a following schedule does not delete it too.
        m_pending->deleteLater();
        m_pending = nullptr;
        upload();
    });
    m_pending->start(after);
}

QFuture<void> DesignShareController::upload()
{
    // Taken before the loop starts: without a record the loop ends inside runLoop, and a wait
    // begun afterwards would miss that end.
    QFuture<void> ended = m_loopEnded.wait();
    if (m_running) {
        m_again = true;
        return ended;
    }
    m_running = true;
    runLoop();
    return ended;
}

void DesignShareController::runLoop()
{
    // Cleared before the pass, so a request made while it runs is kept. Several such requests fold
    // into one further pass, which reads the files afresh.
    m_again = false;
    uploadOnce([this] {
        if (m_again && m_record)
            return runLoop();
        // Cleared before the waiters are released, so an upload they ask for starts a new loop.
        m_running = false;
        m_loopEnded.finish();
    });
}

void DesignShareController::uploadOnce(std::function<void()> done)
{
    if (!m_record)
        return done();
    const DesignShareRecord pass = *m_record;
    // The worker gets its own copy of the root and touches no member; the publication lock is held
    // for the whole build.
    receivedBy(this, QtConcurrent::run([root = m_root] {
        const std::lock_guard lock(publicationLock());
        return DesignShareBundle::build(root);
    })).then(this, [this, pass, done = std::move(done)](DesignShareBundle built) {
        auto bundle = std::make_shared<const DesignShareBundle>(std::move(built));
        m_skippedAssets = bundle->skipped;
        Q_EMIT changed();
        // The digest covers the JSON, and is set only after a pass with nothing missing, so an
        // equal one means the service already has this design.
        if (m_sentDigest && *m_sentDigest == bundle->digest())
            return done();
        // Only the JSON counts towards this limit, as the images travel in requests of their own;
        // exactly 10485760 bytes still pass.
        if (bundle->json.size() > bundleLimit) {
            setFailure(tooLarge);
            return done();
        }
        setPhase(Phase::uploading);
        sendBundle(pass, bundle, [this, done] {
            if (m_record && m_phase == Phase::uploading)
                setPhase(Phase::live);
            done();
        });
    });
}

// Sends images the record does not list, then the JSON, then any images the service reports
// missing, then the JSON again. Say the bundle has a.png and b.png and the record lists a.png:
// b.png goes first, and if the answer names a.png, that follows with a second JSON. There is no
// third round; names still missing then are left to the next pass.
void DesignShareController::sendBundle(const DesignShareRecord& pass, std::shared_ptr<const DesignShareBundle> bundle,
                                       std::function<void()> done)
{
    // The record stays untouched on failure, so images already sent in this pass are sent again by
    // the next one.
    const auto failed = [this, done](const QString& text) {
        setFailure(text);
        done();
    };
    const auto assetsIn = [bundle](const std::function<bool(const QString&)>& wanted) {
        std::vector<DesignShareBundle::Asset> out;
        for (const auto& asset : bundle->assets)
            if (wanted(asset.file))
                out.push_back(asset);
        return out;
    };
    const auto putBundle = [this, pass, bundle, failed](std::function<void(const QStringList&)> next) {
        m_client.putBundle(pass.slug, pass.token, bundle->json)
            .then(this, [failed, next = std::move(next)](QFuture<QStringList> answer) {
                try {
                    next(awaitHostResult(answer));
                } catch (const std::exception& error) {
                    failed(describe(error));
                }
            });
    };
    const auto complete = [this, pass, bundle, done](const QStringList& missing) {
        finishPass(pass, *bundle, missing);
        done();
    };
    putAssets(pass, assetsIn([&](const QString& file) { return !pass.uploadedAssets.contains(file); }),
              [=, this](std::optional<QString> failure) {
                  if (failure)
                      return failed(*failure);
                  putBundle([=, this](const QStringList& missing) {
                      if (missing.isEmpty())
                          return complete(missing);
                      putAssets(pass, assetsIn([&](const QString& file) { return missing.contains(file); }),
                                [=](std::optional<QString> resent) {
                                    if (resent)
                                        return failed(*resent);
                                    putBundle(complete);
                                });
                  });
              });
}

void DesignShareController::putAssets(const DesignShareRecord& pass, std::vector<DesignShareBundle::Asset> assets,
                                      std::function<void(std::optional<QString>)> done)
{
    // Also the end of the recursion: each step sends the front image and passes on the rest, and a
    // failure drops whatever is left.
    if (assets.empty())
        return done(std::nullopt);
    const DesignShareBundle::Asset first = assets.front();
    assets.erase(assets.begin());
    m_client.putAsset(pass.slug, pass.token, first)
        .then(this, [this, pass, rest = std::move(assets), done = std::move(done)](QFuture<void> answer) {
            try {
                answer.waitForFinished();
            } catch (const std::exception& error) {
                return done(describe(error));
            }
            putAssets(pass, rest, done);
        });
}

void DesignShareController::finishPass(const DesignShareRecord& pass, const DesignShareBundle& bundle,
                                       const QStringList& missing)
{
    // The share may have been stopped or replaced since the pass began; its result must not revive
    // the old record.
    if (!m_record || m_record->slug != pass.slug)
        return;
    DesignShareRecord record = pass;
    // Rebuilt from this bundle, so images no longer in the design drop out and missing ones are
    // sent next time.
    record.uploadedAssets.clear();
    for (const auto& asset : bundle.assets)
        if (!missing.contains(asset.file))
            record.uploadedAssets << asset.file;
    // To the second, as the record file keeps it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Dropping the milliseconds turns 12:00:05.480 into 12:00:05.000, so the value in memory
    // equals the one read back later.
    record.lastUploadAt = now.addMSecs(-now.time().msec());
    try {
        m_store.save(record, m_root);
    } catch (const std::exception&) {
        // The published record stays the new one; the file keeps the old.
    }
    m_record = record;
    // While something is missing no digest is kept, so the next pass sends even an unchanged
    // design.
    m_sentDigest = missing.isEmpty() ? std::optional(bundle.digest()) : std::nullopt;
    setFailure(std::nullopt);
}

QFuture<void> DesignShareController::stopSharing()
{
    if (!m_record)
        return done();
    const DesignShareRecord record = *m_record;
    // Cancels an upload that is still waiting for its time.
    delete m_pending;
    m_pending = nullptr;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto remove = [this, record, promise] {
        setPhase(Phase::stopping);
        m_client.remove(record.slug, record.token).then(this, [this, promise](QFuture<void> answer) {
            try {
                answer.waitForFinished();
            } catch (const std::exception& error) {
                // Record and watcher are kept, so the link still counts as shared and stopping can
                // be tried again.
                m_failure = QStringLiteral("Could not stop sharing: ") + describe(error);
                setPhase(Phase::live);
                promise->finish();
                return;
            }
            // Local state goes only once the service has deleted the share, because the record
            // holds the token needed for that.
            m_watcher.reset();
            m_store.remove(m_root);
            m_record.reset();
            m_sentDigest.reset();
            m_skippedAssets.clear();
            m_failure.reset();
            setPhase(Phase::off);
            promise->finish();
        });
    };
    // The deletion waits for the whole loop, repeat passes included, so that it does not overtake
    // an upload to the same slug.
    if (m_running)
        m_loopEnded.wait().then(this, [remove](QFuture<void>) { remove(); });
    else
        remove();
    return promise->future();
}

} // namespace mirovanti
