#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace mirovanti {

// Where a lookup asks: the site by the scheme and its host, the icon
// service by its host.
struct AppIconEndpoints {
    QString scheme = QStringLiteral("https");
    // The authority that answers for a site key.
    std::function<QString(const QString& key)> siteHost = [](const QString& key) { return key; };
    QString serviceHost = QStringLiteral("www.google.com");
};

// The icons of pinned web apps' sites: found once per site and launch,
// kept in memory and as PNG files in "<support>/icons". Main thread.
class AppIcons : public QObject {
    Q_OBJECT
public:
    static AppIcons& shared();
    explicit AppIcons(QString directory, AppIconEndpoints endpoints = {}, QObject* parent = nullptr);

    // The host without a leading "www.", else the address as entered.
    static QString siteKey(const QString& address);
    // The key's file in the folder; none for a key that can't be a file name.
    std::optional<QString> cacheFile(const QString& key) const;

    // The icon of the address's site when known; otherwise none, after starting its lookup.
    std::optional<QImage> icon(const QString& address);
    const QHash<QString, QImage>& icons() const { return m_icons; }
    // Lookups waiting for the network.
    int fetching() const { return m_fetching; }

Q_SIGNALS:
    void iconsChanged();

private:
    void load(const QString& key);
    void fetch(const QString& key, QStringList addresses);
    void publish(const QString& key, const QImage& image);

    QString m_directory;
    AppIconEndpoints m_endpoints;
    QNetworkAccessManager* m_network;
    QHash<QString, QImage> m_icons;
    // Looked up this launch; never emptied.
    QSet<QString> m_loading;
    int m_fetching = 0;
};

} // namespace mirovanti
