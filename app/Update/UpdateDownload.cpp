/*
 * Downloads one release into a file in the private runtime folder, through an object that owns
 * itself and ends with done or fail. Each attempt opens a new file, streams the reply into it and
 * finishes in attemptEnded, which hands over the path, schedules another attempt or gives up. The
 * overall limit and write errors abort the reply, so they reach that same end point, where
 * m_tooLong and m_writeError tell why the reply was cut short.
 */
#include "app/Update/UpdateDownload.h"

#include "core/Foundation/PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>

namespace mirovanti {

namespace {

constexpr int retriesAllowed = 2;
// Multiplied by the number of the retry: 2000 ms before the second attempt, 4000 ms before the
// third and last.
constexpr int pauseStepMs = 2000;

// The download has a client of its own, apart from the feed's.
QNetworkAccessManager& downloadClient()
{
    static QNetworkAccessManager* client = new QNetworkAccessManager(QCoreApplication::instance());
    return *client;
}

// Failures that may be gone a few seconds later, so another attempt is worth making; any other
// error ends the download at once.
bool passing(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError: return true;
    default: return false;
    }
}

} // namespace

void UpdateDownload::start(const AppRelease& release, AppUpdater::Progress progress,
                           std::function<void(QString)> done, std::function<void(QString)> fail, Options options)
{
    if (!options.pause)
        options.pause = [](int ms, std::function<void()> then) { QTimer::singleShot(ms, std::move(then)); };
    // The pointer isn't kept: the object deletes itself after done or fail, and its parent, the
    // application object, takes it along if the program ends first.
    auto* download = new UpdateDownload(release, std::move(progress), std::move(done), std::move(fail),
                                        std::move(options));
    download->attempt();
}

UpdateDownload::UpdateDownload(AppRelease release, AppUpdater::Progress progress, std::function<void(QString)> done,
                               std::function<void(QString)> fail, Options options)
    : QObject(QCoreApplication::instance())
    , m_release(std::move(release))
    , m_progress(std::move(progress))
    , m_done(std::move(done))
    , m_fail(std::move(fail))
    , m_options(std::move(options))
{
    m_overall.setSingleShot(true);
    connect(&m_overall, &QTimer::timeout, this, [this] {
        // The flag is set before the abort because finished can arrive inside abort(), and
        // attemptEnded reads the flag to tell this limit from a silent server.
        m_tooLong = true;
        if (m_reply)
            m_reply->abort();
    });
}

void UpdateDownload::failWith(const QString& message)
{
    m_fail(message);
    deleteLater();
}

void UpdateDownload::attempt()
{
    // A missing folder or a file that can't be created ends the download without a retry; on the
    // first attempt fail then runs before start() returns.
    const std::optional<QString> folder = privateRuntimeFolder();
    if (!folder)
        return failWith(QStringLiteral("There's no private temporary folder to download the update into."));
    m_file = std::make_unique<QFile>(*folder + QLatin1Char('/') + AppUpdater::downloadFileName(m_release.version));
    // A file made here and now: nothing placed in the folder beforehand is written through.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failWith(QStringLiteral("The update couldn't be saved: %1.").arg(m_file->errorString()));
    m_writeError.clear();
    m_tooLong = false;

    QNetworkRequest request(m_release.url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_options.transferTimeoutMs);
    m_reply = downloadClient().get(request);
    m_overall.start(m_options.overallTimeoutMs);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        const QByteArray bytes = m_reply->readAll();
        if (bytes.isEmpty() || !m_writeError.isEmpty())
            return;
        // A short write, as on a full disk, saves the file's own reason before aborting, since the
        // reply itself would then report just a cancellation.
        if (m_file->write(bytes) != bytes.size()) {
            m_writeError = m_file->errorString();
            return m_reply->abort();
        }
        // The announced length, else the feed's size; the client's own
        // total would stand in the received count at the end.
        bool announced = false;
        qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (!announced || total < 1)
            total = m_release.size;
        // With 50 of 200 bytes written this reports 0.25. The cap holds it at 1 when the feed's
        // size is too small, and without a known length nothing is reported.
        if (total >= 1)
            m_progress(std::min(1.0, double(m_file->size()) / double(total)));
    });
    connect(m_reply, &QNetworkReply::finished, this, &UpdateDownload::attemptEnded);
}

void UpdateDownload::attemptEnded()
{
    // Stopped first, so the limit can't run out during the pause before another attempt.
    m_overall.stop();
    m_reply->deleteLater();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() == QNetworkReply::NoError && m_writeError.isEmpty() && status >= 200 && status <= 299) {
        m_file->write(m_reply->readAll());
        // Buffered bytes may fail to be written as late as this flush; that failure then takes the
        // same path as an earlier write error.
        if (m_file->flush()) {
            m_file->close();
            m_done(m_file->fileName());
            deleteLater();
            return;
        }
        m_writeError = m_file->errorString();
    }
    // Another attempt opens the same name with NewOnly, which fails while the file exists.
    m_file->remove();
    // A write error is looked at first because its abort leaves a network error too. The status
    // comes next, with 0 meaning that no response arrived; a 200 reply cut off midway passes both
    // checks and can still be retried.
    if (!m_writeError.isEmpty())
        return failWith(QStringLiteral("The update couldn't be saved: %1.").arg(m_writeError));
    if (status != 0 && (status < 200 || status > 299))
        return failWith(QStringLiteral("Downloading the update failed (%1).").arg(status));
    // A silence past the transfer time-out ends the reply as cancelled.
    const QNetworkReply::NetworkError error
        = m_reply->error() == QNetworkReply::OperationCanceledError && !m_tooLong ? QNetworkReply::TimeoutError
                                                                                  : m_reply->error();
    const QString message = error == QNetworkReply::TimeoutError && !m_tooLong
        ? QStringLiteral("The download timed out.")
        : m_tooLong ? QStringLiteral("The download took longer than an hour, so it was stopped.")
                    : m_reply->errorString();
    if (!m_tooLong && passing(error) && m_attempts < retriesAllowed) {
        ++m_attempts;
        m_options.pause(m_attempts * pauseStepMs, [this] { attempt(); });
        return;
    }
    failWith(message);
}

} // namespace mirovanti
