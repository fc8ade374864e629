#pragma once

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace mirovanti {

class Defaults;
class KeychainStore;

// A canvas published as a public link from this computer.
struct BrisentaPublishRecord {
    QString id; // the service's id of the published canvas
    QString url;
    QString deleteToken; // updates and withdraws it; kept in the keychain
    QDateTime publishedAt;

    bool operator==(const BrisentaPublishRecord&) const = default;
};

// What the bundle takes of one artboard of the canvas.
struct BrisentaPublishArtboard {
    QString file;
    QString code;
    double width = 0;
    double x = 0;
    double y = 0;
};

// What the bundle takes of the canvas's pages document: its pages in order
// and which page each artboard file is on.
struct BrisentaPublishPages {
    struct Page {
        QString id;
        QString name;
    };
    QList<Page> pages;
    QHash<QString, QString> assign; // artboard file -> page id
};

// Publishing a canvas on the design service: its bundle, the first publish,
// updates in place and the withdrawal. One record per canvas project, in the
// user defaults under "brisentaPublish.<project id>" without its delete
// token, which lives in the keychain. Main thread; keychain calls run on the
// thread pool.
class BrisentaPublish : public QObject {
public:
    static BrisentaPublish& shared();
    BrisentaPublish(QUrl origin, const KeychainStore& store, Defaults& defaults, QObject* parent = nullptr);

    static QString defaultsKey(const QString& projectID) { return QStringLiteral("brisentaPublish.") + projectID; }

    // The stored record; none when there is none or it is incomplete. A
    // keychain that cannot be read gives a failure, never "none": the link may
    // still be public. A token an earlier release kept in the defaults is
    // moved to the keychain.
    using RecordRead = std::function<void(std::optional<BrisentaPublishRecord>, const std::optional<QString>& failure)>;
    void record(const QString& projectID, RecordRead done);
    // The self-contained canvas: every artboard's source (after the prepared
    // design-system library, when one is given), their layout, the parsed
    // "_design/tokens.json" of `designDir` (null when unreadable) and the
    // pages (left out when there are none).
    static Json bundle(const QString& name, const QList<BrisentaPublishArtboard>& artboards, const QString& designDir,
                       const BrisentaPublishPages& pages, const std::optional<QString>& library);
    // A first publish stores the record; a published canvas is updated in
    // place and keeps its record. `done` gets the record or the failure.
    void publish(const Json& bundle, const QString& projectID,
                 std::function<void(std::optional<BrisentaPublishRecord>, const QString& failure)> done);
    // Withdraws the canvas and forgets its record once the service has let it
    // go (or never had it); any other outcome keeps the record so it can be
    // tried again, and `done` gets the failure.
    void unpublish(const QString& projectID, std::function<void(std::optional<QString> failure)> done);

private:
    void store(const QString& projectID, const std::optional<BrisentaPublishRecord>& record,
               std::function<void()> done);

    QUrl m_origin;
    const KeychainStore& m_store;
    Defaults& m_defaults;
    QNetworkAccessManager* m_network;
};

} // namespace mirovanti
