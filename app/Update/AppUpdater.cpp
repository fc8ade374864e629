/*
 * Asks an update feed for the latest release, compares its version with the running one and takes
 * an accepted release through download, preparation and swap. The current phase is the state that
 * observers follow, and it changes through one setter that signals each change. A check and an
 * install share one busy flag, so one started while the other runs is ignored; each must end in
 * finishTask or no later one can start. Slow steps run on the thread pool or in the download, and
 * their results return to the updater's thread before they touch its state.
 */
#include "app/Update/AppUpdater.h"

#include "app/Models/AppSettings.h"
#include "app/Update/UpdateDownload.h"
#include "core/Foundation/Defaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent>

namespace mirovanti {

namespace {

const QString installIDKey = QStringLiteral("mirovanti.installID");
const QString anonymousCountKey = QStringLiteral("mirovanti.anonymousCount");
// The image is hashed 1 MiB (1,048,576 bytes) at a time, so memory use does not grow with its
// size.
constexpr qint64 hashChunkBytes = 1 << 20;

// A piece that is wholly an optional sign and decimal digits within 64 bits; else 0.
qint64 versionNumber(QStringView piece)
{
    // The pattern is stricter than toLongLong, which by itself would accept blanks around the
    // digits. A piece such as "3-beta" fails it and counts as 0.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(piece).hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = piece.toLongLong(&ok);
    return ok ? number : 0;
}

// Whether the first list is greater at the first position where they differ.
bool greaterAtFirstDifference(const QList<qint64>& left, const QList<qint64>& right)
{
    // The shorter list is filled up with zeros, so 1.2 and 1.2.0 are equal and neither is greater.
    for (qsizetype at = 0; at < std::max(left.size(), right.size()); ++at) {
        const qint64 a = at < left.size() ? left[at] : 0;
        const qint64 b = at < right.size() ? right[at] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

// Empty pieces are dropped, so "1..2" gives 1 and 2. Without trimming, a piece with a blank in it
// fails the number pattern and becomes 0; with it, " 14 .2" gives 14 and 2.
QList<qint64> versionNumbers(const QString& text, bool trimPieces)
{
    QList<qint64> numbers;
    for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QStringView view = piece;
        if (trimPieces) {
            while (!view.isEmpty() && (view.front() == u' ' || view.front() == u'\t'))
                view = view.mid(1);
            while (!view.isEmpty() && (view.back() == u' ' || view.back() == u'\t'))
                view.chop(1);
        }
        numbers << versionNumber(view);
    }
    return numbers;
}

// A key that is present must have its type; absent and null read as none.
std::optional<QJsonValue> feedValue(const QJsonObject& feed, const QString& key, QJsonValue::Type type)
{
    const QJsonValue value = feed.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.type() != type)
        throw Error(QStringLiteral("The update feed couldn't be read: \"%1\" has the wrong type.").arg(key));
    return value;
}

// An absent or null key throws, as does one of another type; an empty string passes.
QString requiredText(const QJsonObject& feed, const QString& key)
{
    const std::optional<QJsonValue> value = feedValue(feed, key, QJsonValue::String);
    if (!value)
        throw Error(QStringLiteral("The update feed couldn't be read: it has no \"%1\".").arg(key));
    return value->toString();
}

// The shape is checked first because the ISO parser accepts more forms, such as a day without a
// time. Fractions of a second and a missing zone are refused here. A text of the right shape can
// still name no real day, such as 30 February, which the validity check catches.
std::optional<QDateTime> internetDate(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

AppUpdater::Phase AppUpdater::Phase::offering(AppRelease release)
{
    Phase phase(available);
    phase.release = std::move(release);
    return phase;
}

AppUpdater::Phase AppUpdater::Phase::downloadingAt(double fraction)
{
    Phase phase(downloading);
    phase.fraction = fraction;
    return phase;
}

AppUpdater::Phase AppUpdater::Phase::failure(QString message)
{
    Phase phase(failed);
    phase.message = std::move(message);
    return phase;
}

AppUpdater::InstallSteps AppUpdater::InstallSteps::live()
{
    InstallSteps steps;
    steps.download = [](const AppRelease& release, Progress progress, std::function<void(QString)> done,
                        std::function<void(QString)> fail) {
        UpdateDownload::start(release, std::move(progress), std::move(done), std::move(fail), UpdateDownload::Options());
    };
    return steps;
}

AppUpdater& AppUpdater::shared()
{
    static AppUpdater updater;
    return updater;
}

QString AppUpdater::currentVersion() { return QStringLiteral(MIROVANTI_VERSION); }

// The phase is stored before the signal, so an observer that reads it back sees the new one. An
// equal phase is dropped without a signal.
void AppUpdater::setPhase(const Phase& phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

// Stays true from the offer through the whole install; a failure ends it, even though a release
// was found. With every kind listed and no default, a compiler can warn when a new kind is not
// handled here.
bool AppUpdater::updateAvailable() const
{
    switch (m_phase.kind) {
    case Phase::available:
    case Phase::downloading:
    case Phase::verifying:
    case Phase::readyToRelaunch: return true;
    case Phase::idle:
    case Phase::checking:
    case Phase::upToDate:
    case Phase::failed: break;
    }
    return false;
}

// Made on first use and owned by the updater as its child.
QNetworkAccessManager& AppUpdater::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

void AppUpdater::finishTask()
{
    // The slot frees after the result is out, so an observer reacting to it
    // cannot start a second task inside the first.
    QMetaObject::invokeMethod(this, [this] { m_busy = false; }, Qt::QueuedConnection);
}

// A silent check keeps its problems to itself: without a feed address it changes nothing, and a
// failed request ends in idle instead of a failure. It still passes through checking, and ends in
// up to date when there is nothing newer.
void AppUpdater::check(bool silent)
{
    const std::optional<QUrl> feed = AppSettings::shared().updateFeedURL();
    if (!feed) {
        if (!silent)
            setPhase(Phase::failure(QStringLiteral("No update URL is set. Check Settings → Updates.")));
        return;
    }
    if (m_busy)
        return;
    m_busy = true;
    setPhase(Phase::checking);
    QNetworkRequest request = feedRequest(*feed, currentVersion(), Defaults::standard());
    // Replaces the default timeout that feedRequest has set.
    request.setTransferTimeout(int(m_feedTimeout.count()));
    QNetworkReply* reply = network().get(request);
    // Whole seconds for the message, at least 1: a timeout of 500 ms casts to 0 and is reported as
    // 1 second.
    const qint64 seconds = std::max<qint64>(1, std::chrono::duration_cast<std::chrono::seconds>(m_feedTimeout).count());
    connect(reply, &QNetworkReply::finished, this, [this, reply, silent, seconds] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        std::optional<AppRelease> release;
        QString failure;
        // Tested before the reply's error, because Qt reports an HTTP failure such as 404 as an
        // error too and its text would hide this message. Status 0 means no HTTP answer came, so
        // the branches below explain why.
        if (status != 0 && (status < 200 || status > 299)) {
            failure = QStringLiteral("The update server answered %1.").arg(status);
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            // Nothing else cancels a check: its transfer timeout ran out in silence.
            failure = QStringLiteral("The update server didn't answer within %1 %2.")
                          .arg(seconds)
                          .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
        } else if (reply->error() != QNetworkReply::NoError) {
            failure = reply->errorString();
        } else {
            try {
                release = decodeRelease(reply->readAll());
            } catch (const Error& error) {
                failure = error.message();
            }
        }
        // Set after failed checks as well: it is the time of the last finished attempt, not of the
        // last success.
        m_lastChecked = QDateTime::currentDateTime();
        Q_EMIT lastCheckedChanged();
        // The feed's minimum system version names a macOS release; every
        // release runs here, so it never holds one back.
        if (!release)
            setPhase(silent ? Phase(Phase::idle) : Phase::failure(failure));
        else if (!isNewer(release->version, currentVersion()))
            setPhase(Phase::upToDate);
        else {
            // The offer is in place before the panel is asked for, so whoever opens it finds the
            // release. A check that is not silent does not ask for the panel.
            setPhase(Phase::offering(*release));
            if (silent)
                Q_EMIT panelWanted();
        }
        finishTask();
    });
}

// Runs as a chain of callbacks: download, prepare with the checksum, ready to relaunch, schedule
// the swap, free the slot. A failure at any stage goes through the same fail callback, which sets
// the failed phase and frees the slot as well.
void AppUpdater::install(const AppRelease& release)
{
    if (m_busy)
        return;
    // A copy that the callbacks carry along, so the whole chain uses the same steps even if the
    // member is replaced meanwhile.
    const InstallSteps steps = m_steps;
    if (!canInstall()) {
        setPhase(Phase::failure(QStringLiteral("Installing updates isn't available on Linux yet.")));
        return;
    }
    m_busy = true;
    m_installing = release;
    setPhase(Phase::downloadingAt(0));
    // The callbacks may outlive the updater; this pointer becomes null when it is destroyed, and
    // they check it before use.
    QPointer<AppUpdater> self(this);
    const QString sha256 = release.sha256;
    const auto fail = [self](const QString& message) {
        if (!self)
            return;
        self->setPhase(Phase::failure(message));
        self->finishTask();
    };
    const auto progress = [self](double fraction) {
        // Posts the report to the updater's thread, whatever thread it was made on. The shared
        // updater serves as the context so that self is looked at only once the call arrives
        // there.
        QMetaObject::invokeMethod(
            &shared(),
            [self, fraction] {
                // Reports are queued, so one may arrive after the download has ended; without the
                // phase test it would turn verifying or failed back into downloading.
                if (self && self->m_phase.kind == Phase::downloading)
                    self->setPhase(Phase::downloadingAt(fraction));
            },
            Qt::QueuedConnection);
    };
    // Runs work on the thread pool, then passes its string to then, or its error text to fail, on
    // the updater's thread. The updater is both parent and context of the watcher, so nothing is
    // called back once it is destroyed.
    const auto offThread = [self, fail](std::function<QString()> work, std::function<void(QString)> then) {
        auto* watcher = new QFutureWatcher<std::pair<QString, QString>>(self);
        connect(watcher, &QFutureWatcherBase::finished, self, [watcher, fail, then] {
            watcher->deleteLater();
            const auto [result, failure] = watcher->result();
            // A null failure means success. The test is for null rather than empty, so an error
            // with an empty, non-null text still counts as a failure.
            if (!failure.isNull())
                fail(failure);
            else
                then(result);
        });
        // The future is set only after the connection is made; work that finished at once could
        // otherwise be missed. Exceptions are turned into text here, on the pool thread.
        watcher->setFuture(QtConcurrent::run([work]() -> std::pair<QString, QString> {
            try {
                return {work(), QString()};
            } catch (const Error& error) {
                return {QString(), error.message()};
            } catch (const std::exception& error) {
                return {QString(), QString::fromUtf8(error.what())};
            }
        }));
    };
    steps.download(
        release, progress,
        [self, steps, sha256, fail, offThread](const QString& image) {
            if (!self)
                return;
            self->setPhase(Phase::verifying);
            // The path that prepare returns is what the swap step receives; if prepare throws, the
            // swap is never scheduled.
            offThread([steps, image, sha256] { return steps.prepare(image, sha256); },
                      [self, steps, offThread](const QString& staged) {
                          self->setPhase(Phase::readyToRelaunch);
                          offThread(
                              [steps, staged] {
                                  // Ready to relaunch is already showing while this runs, so a
                                  // throw here replaces it with the failed phase. The empty string
                                  // is only there because offThread expects a result.
                                  steps.scheduleSwap(staged);
                                  return QString();
                              },
                              [self](const QString&) { self->finishTask(); });
                      });
        },
        fail);
}

// Compares piece by piece as numbers: 1.10.0 is newer than 1.9.3, since 10 beats 9 at the second
// position. A suffix makes its piece 0, so "1.3-beta" reads as 1.0 and is not newer than 1.2.
bool AppUpdater::isNewer(const QString& candidate, const QString& current)
{
    return greaterAtFirstDifference(versionNumbers(candidate, false), versionNumbers(current, false));
}

bool AppUpdater::satisfies(const QString& minimumSystemVersion, int major, int minor, int patch)
{
    return !greaterAtFirstDifference(versionNumbers(minimumSystemVersion, true), {major, minor, patch});
}

QNetworkRequest AppUpdater::feedRequest(const QUrl& feed, const QString& version, Defaults& defaults)
{
    QUrl address = feed;
    QUrlQuery query(feed);
    // Both items go first, so the feed's own address cannot cause duplicates, and neither is sent
    // when counting is off.
    query.removeAllQueryItems(QStringLiteral("v"));
    query.removeAllQueryItems(QStringLiteral("i"));
    // Only a stored false turns counting off; an optional without a value differs from false, so a
    // setting never stored counts as on.
    if (defaults.storedBool(anonymousCountKey) != false) {
        QString installID = defaults.storedString(installIDKey).value_or(QString());
        // Created once and stored, so later requests send the same id.
        if (installID.isEmpty()) {
            installID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            defaults.setValue(installIDKey, installID);
        }
        query.addQueryItem(QStringLiteral("v"), version);
        query.addQueryItem(QStringLiteral("i"), installID);
    }
    // A null query removes the question mark too, instead of leaving a bare one at the end.
    if (query.isEmpty())
        address.setQuery(QString());
    else
        address.setQuery(query);
    QNetworkRequest request(address.isValid() ? address : feed);
    // A cached answer could hide a newer release, so the cache is passed over.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(defaultFeedTimeout.count()));
    return request;
}

// Version, url and sha256 must be there; the other keys may be absent or null, but a wrong type
// throws for any of them. A publication date that cannot be read is left out without refusing the
// feed.
AppRelease AppUpdater::decodeRelease(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("The update feed couldn't be read: %1.").arg(parseError.errorString()));
    if (!document.isObject())
        throw Error(QStringLiteral("The update feed couldn't be read: it isn't a JSON object."));
    const QJsonObject feed = document.object();
    AppRelease release;
    release.version = requiredText(feed, QStringLiteral("version"));
    const QString url = requiredText(feed, QStringLiteral("url"));
    // Lower case because verify compares it with the lower-case hex that toHex produces.
    release.sha256 = requiredText(feed, QStringLiteral("sha256")).toLower();
    release.notes = feedValue(feed, QStringLiteral("notes"), QJsonValue::String).value_or(QString()).toString();
    if (const std::optional<QJsonValue> size = feedValue(feed, QStringLiteral("size"), QJsonValue::Double)) {
        const double bytes = size->toDouble();
        // JSON numbers arrive as doubles, so 1.5 has to be refused by hand. The bounds lie just
        // inside the 64-bit range, about 9.22e18, so the conversion below cannot overflow.
        if (bytes != std::floor(bytes) || bytes < -9.2e18 || bytes > 9.2e18)
            throw Error(QStringLiteral("The update feed couldn't be read: \"size\" isn't a whole number."));
        release.size = size->toInteger();
    }
    release.minimumSystemVersion = feedValue(feed, QStringLiteral("minimumSystemVersion"), QJsonValue::String)
                                       .value_or(QStringLiteral("14.0"))
                                       .toString();
    if (const std::optional<QJsonValue> date = feedValue(feed, QStringLiteral("pubDate"), QJsonValue::String))
        release.pubDate = internetDate(date->toString());
    // Strict mode makes an address with illegal characters invalid instead of repairing it. A
    // relative address parses but has no host, which the next test refuses. QUrl lower-cases the
    // scheme, so "HTTPS" passes.
    release.url = QUrl(url, QUrl::StrictMode);
    const QString scheme = release.url.scheme();
    if (!release.url.isValid() || release.url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw UpdateError(QStringLiteral("The feed gave a download address that isn't a URL."));
    return release;
}

// Returns normally only when the file's SHA-256 equals the given text; otherwise it throws. The
// comparison is exact, so the given hash must be lower case.
void AppUpdater::verify(const QString& path, const QString& sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The download couldn't be read: %1.").arg(file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty chunk means the end of the file or a failed read. After a failed read the hash
    // covers only part of the file, and the comparison below refuses it.
    for (QByteArray chunk = file.read(hashChunkBytes); !chunk.isEmpty(); chunk = file.read(hashChunkBytes))
        hash.addData(chunk);
    if (QString::fromLatin1(hash.result().toHex()) != sha256)
        throw UpdateError(QStringLiteral("The download didn't match its checksum, so it wasn't installed."));
}

QString AppUpdater::downloadFileName(const QString& version)
{
    QString name = version;
    // A slash would be taken as a folder separator, so "1.2/3" becomes "1.2-3". The fresh UUID
    // keeps two downloads of the same version from sharing a file.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("Mirovanti-") + name + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".dmg");
}

} // namespace mirovanti
