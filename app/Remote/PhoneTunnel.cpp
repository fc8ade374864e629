#include "app/Remote/PhoneTunnel.h"

#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/TunnelProcess.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/System/ProcessTable.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>

namespace mirovanti {

namespace {

// A failure whose message is the whole text shown.
class TunnelFailure : public Error {
public:
    using Error::Error;
};

QString tunnelFailureText(const std::exception& error, const QString& prefix)
{
    if (const auto* failure = dynamic_cast<const TunnelFailure*>(&error))
        return failure->message();
    return prefix + QString::fromUtf8(error.what());
}

template <typename T> QFuture<T> tunnelFailedFuture(const QString& message)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(TunnelFailure(message)));
    promise.finish();
    return promise.future();
}

QFuture<QByteArray> liveTunnelDownload(const QUrl& url)
{
    static QNetworkAccessManager* network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = network->get(QNetworkRequest(url));
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, promise] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
            promise->setException(std::make_exception_ptr(Error(reply->errorString())));
        else
            promise->addResult(reply->readAll());
        promise->finish();
    });
    return promise->future();
}

QFuture<void> liveTunnelSleep(double seconds)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), QCoreApplication::instance(),
        [promise] { promise->finish(); });
    return promise->future();
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QHash<QString, QString> PhoneTunnel::pinnedDigests()
{
    // Only digests taken from the official release go here; until then the
    // managed download fails closed and an installed cloudflared is used.
    return { { QStringLiteral("arm64"), QString() }, { QStringLiteral("amd64"), QString() } };
}

QStringList PhoneTunnel::defaultCandidates()
{
    QStringList candidates { QStringLiteral("/usr/local/bin/cloudflared") };
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/cloudflared");
        if (!candidates.contains(path))
            candidates.append(path);
    }
    return candidates;
}

QString PhoneTunnel::currentArchitecture()
{
    return QSysInfo::currentCpuArchitecture() == QLatin1String("arm64") ? QStringLiteral("arm64")
                                                                        : QStringLiteral("amd64");
}

QString PhoneTunnel::installCommandFor(const QString& architecture, const std::function<bool(const QString&)>& hasTool)
{
    const QString latest = QStringLiteral("https://github.com/cloudflare/cloudflared/releases/latest/download/");
    if (hasTool(QStringLiteral("pacman")))
        return QStringLiteral("sudo pacman -S cloudflared");
    if (hasTool(QStringLiteral("dpkg")))
        return QStringLiteral("curl -fLo /tmp/cloudflared.deb %1cloudflared-linux-%2.deb && sudo dpkg -i /tmp/cloudflared.deb")
            .arg(latest, architecture);
    if (hasTool(QStringLiteral("rpm")))
        return QStringLiteral("sudo rpm -i %1cloudflared-linux-%2.rpm")
            .arg(latest, architecture == QLatin1String("arm64") ? QStringLiteral("aarch64") : QStringLiteral("x86_64"));
    return QStringLiteral("sudo curl -fLo /usr/local/bin/cloudflared %1cloudflared-linux-%2 && "
                          "sudo chmod +x /usr/local/bin/cloudflared")
        .arg(latest, architecture);
}

bool PhoneTunnel::processTableShowsTunnel()
{
    bool cloudflared = false;
    bool tunnel = false;
    for (const qint32 pid : ProcessTable::pids()) {
        const QString line = ProcessTable::arguments(pid).value_or(QStringList()).join(QLatin1Char(' '));
        cloudflared = cloudflared || line.contains(QLatin1String("cloudflared"));
        tunnel = tunnel || line.contains(QLatin1String("tunnel"));
        if (cloudflared && tunnel)
            return true;
    }
    return false;
}

PhoneTunnel& PhoneTunnel::shared()
{
    static AccountKeychain keychain(KeychainStore::shared());
    static LiveTunnelProcessRunner runner;
    static PhoneTunnel tunnel(Services {
        .legacyConfigPath = QDir::homePath() + QStringLiteral("/.cloudflared/config.yml"),
        .binDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Mirovanti/bin"),
        .defaults = &Defaults::standard(),
        .storage = &keychain,
        .http = liveAccountHttp(),
        .runner = &runner,
        .candidateBinaries = defaultCandidates(),
        .download = liveTunnelDownload,
        .sleep = liveTunnelSleep,
        .now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
        .architecture = currentArchitecture(),
        .pinnedSHA256 = pinnedDigests(),
        .installCommand = installCommandFor(currentArchitecture(),
            [](const QString& tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }),
        .tunnelProcessRunning = processTableShowsTunnel,
    });
    return tunnel;
}

PhoneTunnel::PhoneTunnel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

PhoneTunnel::~PhoneTunnel() = default;

bool PhoneTunnel::handConfigured() const
{
    return QFileInfo::exists(m_services.legacyConfigPath);
}

QFuture<void> PhoneTunnel::ensureManaged(const QString& computerID, const QString& secret, const QString& worker)
{
    if (handConfigured()) {
        refresh();
        return QtFuture::makeReadyFuture();
    }
    if (m_handle && m_managed)
        return QtFuture::makeReadyFuture();
    const quint64 run = m_run;
    m_managed = true;
    setStatus({ Status::Kind::provisioning });
    QPointer<PhoneTunnel> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const auto current = [self, run] { return self && self->m_run == run; };
    const auto fail = [self, current, done](const QString& message) {
        if (current())
            self->setStatus(Status::failed(message));
        done->finish();
    };
    const auto launch = [self, done](const QString& executable, const QString& token) {
        self->m_launch = std::pair { executable, token };
        self->m_fastExits = 0;
        self->start();
        done->finish();
    };
    provision(computerID, secret, worker)
        .then(this,
            [this, current, fail, launch, done](const std::pair<QString, QString>& provisioned) {
                if (!current()) {
                    done->finish();
                    return;
                }
                const auto& [hostname, token] = provisioned;
                AccountSecretStorage* storage = m_services.storage;
                receivedBy(this, QtConcurrent::run([storage, token] {
                    try {
                        storage->set(token, tokenName);
                        return true;
                    } catch (const std::exception&) {
                        return false;
                    }
                })).then(this, [this, current, fail, launch, done, hostname, token](bool saved) {
                    if (!current()) {
                        done->finish();
                        return;
                    }
                    if (!saved) {
                        fail(QStringLiteral("could not save the tunnel token to the Keychain"));
                        return;
                    }
                    m_services.defaults->setValue(hostnameKey, hostname);
                    setHostname(hostname);
                    QStringList places = m_services.candidateBinaries;
                    places.append(m_services.binDirectory + QStringLiteral("/cloudflared"));
                    for (const QString& place : places) {
                        if (isExecutableFile(place)) {
                            launch(place, token);
                            return;
                        }
                    }
                    if (m_services.pinnedSHA256.value(m_services.architecture).isEmpty()) {
                        fail(QStringLiteral("cloudflared is not installed; install it with: ")
                            + m_services.installCommand);
                        return;
                    }
                    setStatus({ Status::Kind::downloading });
                    receivedBy(this, downloadPinned())
                        .then(this,
                            [current, launch, done, token](const QString& executable) {
                                if (current())
                                    launch(executable, token);
                                else
                                    done->finish();
                            })
                        .onFailed(this, [fail](const std::exception& error) {
                            fail(tunnelFailureText(error, QStringLiteral("cloudflared download failed: ")));
                        });
                });
            })
        .onFailed(this, [fail](const std::exception& error) {
            fail(tunnelFailureText(error, QStringLiteral("tunnel request failed: ")));
        });
    return done->future();
}

QFuture<std::pair<QString, QString>> PhoneTunnel::provision(
    const QString& computerID, const QString& secret, const QString& worker)
{
    using Provisioned = std::pair<QString, QString>;
    const QUrl base(worker, QUrl::StrictMode);
    if (!isSafeServiceAddress(base))
        return tunnelFailedFuture<Provisioned>(QStringLiteral("tunnel request failed (bad worker address)"));
    AccountRequest request {
        .method = "POST",
        .url = appendingPath(base, QStringLiteral("account/computers/") + computerID + QStringLiteral("/tunnel")),
        .bearer = secret,
        .json = std::nullopt,
        .timeout = std::chrono::seconds(30),
    };
    return m_services.http(request).then(QtFuture::Launch::Sync, [](const AccountAnswer& answer) {
        if (answer.status == 503)
            throw TunnelFailure(QStringLiteral("tunnel provisioning is not enabled on the server"));
        if (answer.status == 429)
            throw TunnelFailure(QStringLiteral("this Google account already has 10 tunnels"));
        if (answer.status < 200 || answer.status > 299)
            throw TunnelFailure(QStringLiteral("tunnel request failed (HTTP %1)").arg(answer.status));
        const Json body = Json::parse(answer.body.toStdString(), nullptr, false);
        const auto text = [&body](const char* key) {
            return body.is_object() && body.contains(key) && body[key].is_string()
                ? QString::fromStdString(body[key].get<std::string>())
                : QString();
        };
        const QString hostname = text("hostname");
        const QString token = text("token");
        if (hostname.isEmpty() || token.isEmpty())
            throw TunnelFailure(QStringLiteral("tunnel request returned an unreadable answer"));
        return Provisioned { hostname, token };
    });
}

QFuture<QString> PhoneTunnel::downloadPinned()
{
    const QString architecture = m_services.architecture;
    const QUrl url(QStringLiteral("https://github.com/cloudflare/cloudflared/releases/download/") + version
        + QStringLiteral("/cloudflared-linux-") + architecture);
    const QString expected = m_services.pinnedSHA256.value(architecture);
    const QString folder = m_services.binDirectory;
    return m_services.download(url).then(QtFuture::Launch::Async, [expected, folder](const QByteArray& body) {
        const QString target = folder + QStringLiteral("/cloudflared");
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        if (digest != expected) {
            // Whatever copy an earlier install left is not to be trusted either.
            QFile::remove(target);
            throw TunnelFailure(QStringLiteral("cloudflared checksum mismatch"));
        }
        if (!makeSupportFolder(folder))
            throw Error(QStringLiteral("could not create ") + folder);
        writeSupportFile(target, body, 0755);
        return target;
    });
}

void PhoneTunnel::start()
{
    if (!m_launch)
        return;
    const quint64 run = m_run;
    setStatus({ Status::Kind::starting });
    const int launch = ++m_launches;
    m_startedAt = m_services.now();
    QPointer<PhoneTunnel> self(this);
    try {
        // The token travels only in the environment, never on the command line.
        m_handle = m_services.runner->start(m_launch->first,
            { QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate"), QStringLiteral("run") },
            { { QStringLiteral("TUNNEL_TOKEN"), m_launch->second } }, [self, run, launch](int status) {
                if (self && self->m_run == run && self->m_launches == launch && self->m_handle)
                    self->exited(status);
            });
        setStatus({ Status::Kind::running });
    } catch (const std::exception& error) {
        setStatus(Status::failed(QStringLiteral("could not start cloudflared: ") + QString::fromUtf8(error.what())));
    }
}

void PhoneTunnel::exited(int status)
{
    m_handle.reset();
    const double lived = m_services.now() - m_startedAt;
    if (lived < 60) {
        if (++m_fastExits > 4) {
            setStatus(Status::failed(QStringLiteral("cloudflared keeps exiting (code %1)").arg(status)));
            return;
        }
    } else {
        m_fastExits = 1;
    }
    const double delay = std::min(std::pow(2.0, m_fastExits), 60.0);
    setStatus({ Status::Kind::starting });
    const quint64 run = m_run;
    QPointer<PhoneTunnel> self(this);
    m_services.sleep(delay).then(this, [self, run] {
        if (self && self->m_run == run)
            self->start();
    });
}

void PhoneTunnel::stopManaged()
{
    ++m_run;
    m_launch.reset();
    std::unique_ptr<TunnelProcessHandle> handle = std::move(m_handle);
    if (handle)
        handle->terminate();
    if (!handle && !m_managed && !m_services.defaults->contains(hostnameKey))
        return;
    m_managed = false;
    try {
        m_services.storage->delete_(tokenName);
    } catch (const std::exception&) {
        // A token left behind is replaced by the next provisioning.
    }
    m_services.defaults->remove(hostnameKey);
    if (!handConfigured()) {
        setHostname(QString());
        setStatus({ Status::Kind::notInstalled });
    }
}

void PhoneTunnel::refresh()
{
    if (!handConfigured()) {
        if (m_managed)
            return;
        setHostname(QString());
        setStatus({ Status::Kind::notInstalled });
        return;
    }
    const std::optional<QByteArray> config = readRegularFile(m_services.legacyConfigPath, 1'000'000);
    setHostname(hostnameIn(config ? decodeUtf8(*config).value_or(QString()) : QString()));
    // The process table is read off the GUI thread; only the newest reading counts.
    const int refresh = ++m_refreshes;
    QPointer<PhoneTunnel> self(this);
    receivedBy(this, QtConcurrent::run(m_services.tunnelProcessRunning)).then(this, [self, refresh](bool running) {
        if (!self || refresh != self->m_refreshes || !self->handConfigured())
            return;
        self->setStatus({ running ? Status::Kind::running : Status::Kind::installedButStopped });
    });
}

QString PhoneTunnel::hostnameIn(const QString& configuration)
{
    const auto trimBlanks = [](QString text) {
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
            ++from;
        while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
            --to;
        return text.mid(from, to - from);
    };
    for (const QString& raw : configuration.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString line = trimBlanks(raw);
        if (line.startsWith(QLatin1Char('-')))
            line = trimBlanks(line.mid(1));
        if (!line.startsWith(QLatin1String("hostname:")))
            continue;
        QString value = line.mid(9);
        const auto strip = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char('\''); };
        while (!value.isEmpty() && strip(value.front()))
            value.remove(0, 1);
        while (!value.isEmpty() && strip(value.back()))
            value.chop(1);
        return value;
    }
    return QString();
}

void PhoneTunnel::setStatus(const Status& status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void PhoneTunnel::setHostname(const QString& hostname)
{
    if (hostname == m_hostname)
        return;
    m_hostname = hostname;
    Q_EMIT changed();
}

} // namespace mirovanti
