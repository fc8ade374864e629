/*
 * Finds the icon of a web address's site and hands it out from memory. icon() reduces the address
 * to a key and answers from m_icons; on a miss load() tries the PNG on disk, then fetch() works
 * through a list of network addresses. Both paths end in publish(), which stores the image and
 * emits iconsChanged, so a caller that got none can ask again on that signal. m_loading keeps the
 * keys already tried, which limits a key to one lookup per instance.
 */
#include "app/Web/AppIcons.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace mirovanti {

namespace {

constexpr int iconRequestTimeout = 6000;
constexpr int smallestSiteIcon = 16;

} // namespace

AppIcons& AppIcons::shared()
{
    static AppIcons* icons = new AppIcons(AppPaths::support(QStringLiteral("icons"), true));
    return *icons;
}

AppIcons::AppIcons(QString directory, AppIconEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , m_directory(std::move(directory))
    , m_endpoints(std::move(endpoints))
    , m_network(new QNetworkAccessManager(this))
{
    // A folder that can't be made only makes reads miss and writes fail.
    makeSupportFolder(m_directory);
}

QString AppIcons::siteKey(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    const QString host = url.host();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

std::optional<QString> AppIcons::cacheFile(const QString& key) const
{
    QString name = key;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name += QStringLiteral(".png");
    // The name stays one entry of the folder.
    if (key.contains(QChar(0)) || key.toUtf8().size() > 255)
        return std::nullopt;
    return m_directory + QLatin1Char('/') + name;
}

std::optional<QImage> AppIcons::icon(const QString& address)
{
    const QString key = siteKey(address);
    if (const auto found = m_icons.constFind(key); found != m_icons.constEnd())
        return *found;
    // An icon found on disk is published inside this call, so iconsChanged can fire before icon()
    // returns, and the return value is still none.
    load(key);
    return std::nullopt;
}

void AppIcons::load(const QString& key)
{
    if (key.isEmpty() || m_loading.contains(key))
        return;
    m_loading.insert(key);
    if (const std::optional<QString> file = cacheFile(key)) {
        const std::optional<QByteArray> bytes = readRegularFile(*file);
        const QImage cached = bytes ? QImage::fromData(*bytes) : QImage();
        if (!cached.isNull()) {
            publish(key, cached);
            return;
        }
    }
    // Counts one lookup, not one request: fetch() lowers it once, at the first usable image or
    // when the list runs out.
    ++m_fetching;
    const QString site = m_endpoints.scheme + QStringLiteral("://") + m_endpoints.siteHost(key);
    fetch(key, {site + QStringLiteral("/apple-touch-icon.png"), site + QStringLiteral("/apple-touch-icon-precomposed.png"),
                site + QStringLiteral("/favicon.ico"),
                m_endpoints.scheme + QStringLiteral("://") + m_endpoints.serviceHost
                    + QStringLiteral("/s2/favicons?sz=128&domain=") + QString::fromUtf8(QUrl::toPercentEncoding(key))});
}

void AppIcons::fetch(const QString& key, QStringList addresses)
{
    while (!addresses.isEmpty() && !QUrl(addresses.constFirst(), QUrl::StrictMode).isValid())
        addresses.removeFirst();
    // Every address failed: no icon this launch, and no second lookup.
    if (addresses.isEmpty()) {
        --m_fetching;
        return;
    }
    // takeFirst() shortens the list before the lambda copies it, so each retry has one address
    // fewer and the chain ends.
    QNetworkRequest request(QUrl(addresses.takeFirst()));
    request.setTransferTimeout(iconRequestTimeout);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, addresses] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QImage image = reply->error() == QNetworkReply::NoError && status == 200
                                 ? QImage::fromData(reply->readAll())
                                 : QImage();
        // An error, a status other than 200, undecodable data or an icon 15 pixels wide moves on
        // to the next address; a width of 16 is accepted.
        if (image.isNull() || image.width() < smallestSiteIcon) {
            fetch(key, addresses);
            return;
        }
        if (const std::optional<QString> file = cacheFile(key)) {
            QByteArray png;
            QBuffer buffer(&png);
            try {
                if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
                    writeSupportFile(*file, png);
            } catch (const Error&) {
                // Not kept: the next start fetches it again.
            }
        }
        // Lowered before publish(), so a slot on iconsChanged already reads the new fetching()
        // count.
        --m_fetching;
        publish(key, image);
    });
}

void AppIcons::publish(const QString& key, const QImage& image)
{
    m_icons.insert(key, image);
    Q_EMIT iconsChanged();
}

} // namespace mirovanti
