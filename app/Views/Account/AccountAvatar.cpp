/*
 * Paints the round account picture and fills it from one picture cache that all avatars share. A
 * profile yields an address, takePicture() asks the cache for it, and the cache either answers at
 * once or starts a download that is then decoded on a worker thread. When the image is stored, the
 * loaded signal makes avatars with that address ask again, this time with a hit. A failure sends
 * no signal, so the avatar simply stays on its fallback drawing.
 */
#include "app/Views/Account/AccountAvatar.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Applies to the downloaded, still compressed bytes; the size in pixels is checked separately
// before decoding.
constexpr qint64 kAvatarPictureBytes = 2 * 1024 * 1024;
constexpr int kAvatarPictureSide = 4096; // larger pictures are not decoded
constexpr int kAvatarDecodedSide = 256;

// The pictures of the avatars, loaded once per address; failed addresses are
// not asked again.
class AvatarPictures : public QObject {
    Q_OBJECT
public:
    // Goes with the application, before the network is torn down.
    static AvatarPictures& shared()
    {
        // The pointer is set once and never reset, so the first call needs an existing application
        // object and no call may follow its destruction.
        static AvatarPictures* pictures = new AvatarPictures(QCoreApplication::instance());
        return *pictures;
    }

    // The loaded picture, null while loading or after a failure; starts the load.
    QImage picture(const QUrl& address)
    {
        if (const auto known = m_pictures.constFind(address); known != m_pictures.cend())
            return *known;
        // An address is in at most one of the three containers, so several avatars with the same
        // address share one request.
        if (!m_loading.contains(address) && !m_failed.contains(address))
            load(address);
        return {};
    }

Q_SIGNALS:
    void loaded(const QUrl& address);

private:
    using QObject::QObject;

    void load(const QUrl& address)
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        m_loading.insert(address);
        QNetworkRequest request(address);
        // Redirects may not leave https.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
        // A stalled transfer is aborted after 15 seconds and ends in the finished handler as an
        // error, so the address does not stay in m_loading.
        request.setTransferTimeout(15000);
        QNetworkReply* reply = m_network->get(request);
        // The total is -1 when the server does not announce a length, so the received count has to
        // be checked as well. abort() leads to finished, where the error sends the address to
        // failed().
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (received > kAvatarPictureBytes || total > kAvatarPictureBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
            // The reply is still emitting its signal here, so it may only be deleted later.
            reply->deleteLater();
            // The URL is the one reached after redirects, so the scheme is checked on where the
            // bytes really came from.
            const bool ok = reply->error() == QNetworkReply::NoError && reply->url().scheme() == QLatin1String("https");
            const QByteArray bytes = ok ? reply->readAll() : QByteArray();
            if (bytes.isEmpty() || bytes.size() > kAvatarPictureBytes) {
                failed(address);
                return;
            }
            // Decoding goes to the thread pool to keep the interface responsive; the containers
            // are only changed in the continuation, not in the worker.
            receivedBy(this, QtConcurrent::run(decodeAvatarPicture, bytes))
                .then(this, [this, address](const QImage& image) {
                    if (image.isNull()) {
                        failed(address);
                        return;
                    }
                    m_loading.remove(address);
                    m_pictures.insert(address, image);
                    // Emitted only after the insert, because the receivers call picture() straight
                    // away and would otherwise start another load.
                    Q_EMIT loaded(address);
                });
        });
    }

    void failed(const QUrl& address)
    {
        m_loading.remove(address);
        m_failed.insert(address);
    }

    // Runs on a worker thread and is static, so it touches none of the cache's members. A null
    // image stands for every kind of failure.
    static QImage decodeAvatarPicture(const QByteArray& bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The limit is in megabytes: 4096 × 4096 pixels at 4 bytes each are exactly 64.
        reader.setAllocationLimit(64);
        // The size comes from the picture's header before any pixels are decoded; a format that
        // cannot tell its size is refused.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kAvatarPictureSide || size.height() > kAvatarPictureSide)
            return {};
        // Expanding keeps the shorter side at 256, so a 1024 × 512 picture is decoded to 512 × 256
        // and still covers the circle.
        if (size.width() > kAvatarDecodedSide || size.height() > kAvatarDecodedSide)
            reader.setScaledSize(size.scaled(kAvatarDecodedSide, kAvatarDecodedSide, Qt::KeepAspectRatioByExpanding));
        return reader.read();
    }

    QNetworkAccessManager* m_network = nullptr;
    QHash<QUrl, QImage> m_pictures;
    QSet<QUrl> m_loading;
    QSet<QUrl> m_failed;
};

} // namespace

AccountAvatar::AccountAvatar(const std::optional<GoogleAccount::Profile>& profile, int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    connect(&AvatarPictures::shared(), &AvatarPictures::loaded, this, [this](const QUrl& address) {
        // An avatar without an address holds an empty optional, which equals no URL, so it ignores
        // every signal.
        if (address == m_address)
            takePicture();
    });
    setProfile(profile);
}

std::optional<QUrl> AccountAvatar::pictureAddress(const std::optional<GoogleAccount::Profile>& profile)
{
    if (!profile || !profile->picture)
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl address(*profile->picture, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

void AccountAvatar::setProfile(const std::optional<GoogleAccount::Profile>& profile)
{
    m_profile = profile;
    m_address = pictureAddress(profile);
    takePicture();
}

void AccountAvatar::takePicture()
{
    // While a new address is loading this yields a null image, so the previous account's picture
    // disappears at once.
    m_picture = m_address ? AvatarPictures::shared().picture(*m_address) : QImage();
    update();
}

QString AccountAvatar::initial() const
{
    if (!m_profile)
        return {};
    const QString source = m_profile->name && !m_profile->name->isEmpty() ? *m_profile->name : m_profile->email;
    return source.left(1).toUpper();
}

void AccountAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    if (!m_picture.isNull()) {
        // Scaled to cover the circle and centred, with the clip cutting off the rest: 512 × 256 in
        // a 40 pixel avatar becomes 80 × 40, drawn from x = -20.
        const QSizeF filled = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((m_size - filled.width()) / 2, (m_size - filled.height()) / 2), filled),
                          m_picture);
        return;
    }
    if (m_profile) {
        painter.fillRect(circle, withOpacity(Brand::accent, 0.18));
        painter.setFont(systemFont(0.42 * m_size, QFont::DemiBold));
        painter.setPen(Brand::accent);
        painter.drawText(circle, Qt::AlignCenter, initial());
        return;
    }
    painter.fillRect(circle, withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    const qreal side = 0.48 * m_size;
    // The pixmap is made for the screen's pixel ratio, so its source rectangle is in device pixels
    // while the target is in logical ones.
    const QPixmap symbol = symbolPixmap(QStringLiteral("person.fill"),
                                        withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65), side,
                                        devicePixelRatioF());
    painter.drawPixmap(QRectF((m_size - side) / 2, (m_size - side) / 2, side, side), symbol, QRectF(symbol.rect()));
}

} // namespace mirovanti

#include "AccountAvatar.moc"
