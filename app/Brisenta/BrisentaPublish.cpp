/*
 * Builds a canvas's bundle and creates, updates or withdraws its public copy on the design
 * service. Publishing and unpublishing both read the stored record first: its presence decides
 * between a first POST and a PUT, or whether there is anything to delete. A record is kept in two
 * halves, with id, url and time in the defaults and the delete token in the keychain. Keychain
 * calls run on the thread pool and their results come back to this object's thread, where the
 * defaults are touched and the requests are sent.
 */
#include "app/Brisenta/BrisentaPublish.h"

#include "app/Brisenta/BrisentaRequest.h"
#include "core/Brisenta/BRDebug.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Project "p1" uses "brisentaPublish.p1" both as defaults key and as keychain account, so changing
// that text would cut existing records off from both halves.
QString deleteTokenAccount(const QString& projectID)
{
    return BrisentaPublish::defaultsKey(projectID);
}

// A missing key yields an invalid QVariant, so it ends up as none just like a value of another
// type. Numbers are not converted to text.
std::optional<QString> variantText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Its default export becomes a constant and its other exports plain
// declarations, so the library can stand before an artboard's own code.
QString preparedLibrary(QString library)
{
    // The default export has to be replaced first: the second pattern would turn "export default
    // Kit;" into "default Kit;", which the first no longer matches. In this order it becomes
    // "const __LIB_DEFAULT = Kit;", while "  export const gap = 8" becomes "const gap = 8", losing
    // its indentation too.
    static const QRegularExpression defaultExport(QStringLiteral("export\\s+default\\s+"));
    static const QRegularExpression leadingExport(QStringLiteral("^[ \\t]*export\\s+"),
                                                  QRegularExpression::MultilineOption);
    library.replace(defaultExport, QStringLiteral("const __LIB_DEFAULT = "));
    library.replace(leadingExport, QString());
    return library;
}

Json rawTokens(const QString& designDir)
{
    // Opened without waiting and below the project without following a link: the window waits for this read.
    QByteArray bytes;
    // A host error while reading is no reason to stop a publish; the bundle then carries "tokens":
    // null.
    try {
        bytes = HostFiles(LocalHost::shared(), BrisentaDesign::projectOf(designDir))
                    .read(designDir + QStringLiteral("/_design/tokens.json"));
    } catch (const HostError&) {
        return nullptr;
    }
    // With exceptions switched off, malformed text (an empty file included) parses to a discarded
    // value, which is swapped for a plain null before it can get into the bundle.
    Json tokens = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return tokens.is_discarded() ? Json(nullptr) : tokens;
}

} // namespace

BrisentaPublish& BrisentaPublish::shared()
{
    // Created on the first call and never deleted, so its destructor does not run among the other
    // statics at exit.
    static BrisentaPublish* publish = new BrisentaPublish(designServiceOrigin(),
                                                         KeychainStore::shared(), Defaults::standard());
    return *publish;
}

// The keychain store and the defaults are held by reference and must outlive this object. The
// network manager is a child and goes with it.
BrisentaPublish::BrisentaPublish(QUrl origin, const KeychainStore& store, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_origin(std::move(origin))
    , m_store(store)
    , m_defaults(defaults)
    , m_network(new QNetworkAccessManager(this))
{
}

// Reads the defaults half at once and the token on a worker. Without a stored id and url, `done`
// runs before this method returns; otherwise it runs later, so callers must cope with both.
void BrisentaPublish::record(const QString& projectID, RecordRead done)
{
    QVariantMap stored = m_defaults.value(defaultsKey(projectID)).toMap();
    const auto id = variantText(stored, QStringLiteral("id"));
    const auto url = variantText(stored, QStringLiteral("url"));
    if (!id || !url)
        return done(std::nullopt, std::nullopt);
    // A missing time reads as 0 and gives the start of 1970; unlike a missing id or url, it does
    // not make the record incomplete.
    const QDateTime publishedAt
        = QDateTime::fromMSecsSinceEpoch(qint64(stored.value(QStringLiteral("publishedAt")).toDouble()), Qt::UTC);
    const auto legacy = variantText(stored, QStringLiteral("deleteToken"));
    // The worker gets its own copies and a pointer to the keychain instead of `this`, so it does
    // not depend on this object while it runs.
    const KeychainStore* keychain = &m_store;
    const QString account = deleteTokenAccount(projectID);
    struct Read {
        std::optional<QString> token;
        std::optional<QString> failure;
    };
    receivedBy(this, QtConcurrent::run([keychain, account, legacy]() -> Read {
        try {
            // A keychain token wins over one left in the defaults, and an empty one counts as
            // missing.
            if (auto token = keychain->get(BrisentaSessionToken::service, account); token && !token->isEmpty())
                return {token, std::nullopt};
            // No token in either place is not a failure: the caller gets no record, and publish()
            // then makes a first publish.
            if (!legacy)
                return {};
            // The keychain write comes before the defaults lose their copy. If it throws, the
            // catch below reports a failure and the old token stays where it was for the next
            // read.
            keychain->set(*legacy, BrisentaSessionToken::service, account);
            return {legacy, std::nullopt};
        } catch (const Error& error) {
            qWarning("A canvas's delete token could not be read from the keychain: %s", error.what());
            return {std::nullopt, QStringLiteral("The public link's key could not be read from the keychain: ")
                                      + QString::fromUtf8(error.what())};
        }
    })).then(this, [this, projectID, id, url, publishedAt, legacy, done = std::move(done)](Read read) {
        if (!read.token)
            return done(std::nullopt, read.failure);
        // Reached also when the keychain already had a token, so a leftover copy is cleared then
        // as well. The map is read again because the defaults may have changed while the worker
        // ran.
        if (legacy) {
            // The keychain has it now; the defaults keep only what is no secret.
            QVariantMap rest = m_defaults.value(defaultsKey(projectID)).toMap();
            rest.remove(QStringLiteral("deleteToken"));
            m_defaults.setValue(defaultsKey(projectID), rest);
        }
        done(BrisentaPublishRecord {*id, *url, *read.token, publishedAt}, std::nullopt);
    });
}

// Writes or clears both halves. The defaults change before this method returns, the keychain
// afterwards on a worker, and `done` runs once the keychain attempt has ended, whether or not it
// succeeded.
void BrisentaPublish::store(const QString& projectID, const std::optional<BrisentaPublishRecord>& record,
                            std::function<void()> done)
{
    // The time is stored as a double of milliseconds, which is exact up to 2^53; present times are
    // near 1.7e12, so record() reads back the same moment.
    if (record)
        m_defaults.setValue(defaultsKey(projectID),
                            QVariantMap {{QStringLiteral("id"), record->id},
                                         {QStringLiteral("url"), record->url},
                                         {QStringLiteral("publishedAt"), double(record->publishedAt.toMSecsSinceEpoch())}});
    else
        m_defaults.remove(defaultsKey(projectID));
    const KeychainStore* keychain = &m_store;
    const QString account = deleteTokenAccount(projectID);
    // No record means no token, which makes the worker remove the keychain entry instead of
    // setting it.
    const std::optional<QString> token = record ? std::optional(record->deleteToken) : std::nullopt;
    receivedBy(this, QtConcurrent::run([keychain, account, token] {
        try {
            if (token)
                keychain->set(*token, BrisentaSessionToken::service, account);
            else
                keychain->remove(BrisentaSessionToken::service, account);
        } catch (const Error& error) {
            qWarning("A canvas's delete token could not be kept in the keychain: %s", error.what());
        }
    })).then(this, [done = std::move(done)] { done(); });
}

Json BrisentaPublish::bundle(const QString& name, const QList<BrisentaPublishArtboard>& artboards,
                             const QString& designDir, const BrisentaPublishPages& pages,
                             const std::optional<QString>& library)
{
    Json layout = Json::object();
    Json sources = Json::array();
    // An empty library counts as none, so the sources are not prefixed with bare blank lines.
    const std::optional<QString> prepared
        = library && !library->isEmpty() ? std::optional(preparedLibrary(*library)) : std::nullopt;
    for (const BrisentaPublishArtboard& artboard : artboards) {
        // The layout is keyed by file name. Two artboards with the same file would share one
        // entry, the later one's, yet both would appear among the sources.
        layout[artboard.file.toStdString()] = {{"x", safeInt(artboard.x)}, {"y", safeInt(artboard.y)}, {"w", safeInt(artboard.width)}};
        // The artboard "design-system.tsx" is sent as it stands, with its export keywords, and
        // does not get the prepared library put before it.
        const bool withLibrary = prepared && artboard.file != QLatin1String("design-system.tsx");
        sources.push_back(
            {{"file", artboard.file.toStdString()},
             {"code", (withLibrary ? *prepared + QStringLiteral("\n\n") + artboard.code : artboard.code).toStdString()}});
    }
    Json result = {{"name", name.toStdString()}, {"artboards", sources}, {"layout", layout}, {"tokens", rawTokens(designDir)}};
    if (!pages.pages.isEmpty()) {
        Json list = Json::array();
        for (const BrisentaPublishPages::Page& page : pages.pages) {
            // The whole assignment table is scanned for each page. A QHash has no fixed order, so
            // the screens of a page come in no particular order, and a file assigned to an id that
            // no page has is listed nowhere.
            Json screens = Json::array();
            for (auto it = pages.assign.cbegin(); it != pages.assign.cend(); ++it)
                if (it.value() == page.id)
                    screens.push_back(it.key().toStdString());
            list.push_back({{"name", page.name.toStdString()}, {"screens", screens}});
        }
        result["pages"] = list;
    }
    return result;
}

// Chooses the request by the stored record: PUT to the existing id, or POST for a new one. The
// same `done` is copied into each path, and each outcome ends in one call of it.
void BrisentaPublish::publish(const Json& bundle, const QString& projectID,
                              std::function<void(std::optional<BrisentaPublishRecord>, const QString& failure)> done)
{
    record(projectID, [this, bundle, projectID, done = std::move(done)](std::optional<BrisentaPublishRecord> existing,
                                                                      const std::optional<QString>& unreadable) {
        // Publishing anew would leave the link that may still be public behind.
        if (unreadable)
            return done(std::nullopt, *unreadable);
        if (existing) {
            // The id becomes a single path segment, so an id such as "a/b" is sent as "a%2Fb" and
            // cannot add a level to the path.
            const auto segment = brisentaPathSegment(existing->id);
            if (!segment)
                return done(std::nullopt, QStringLiteral("The published canvas has no usable id."));
            // The stored delete token goes along as the service's proof for an update.
            sendBrisentaRequest(*m_network, this, m_origin, QStringLiteral("/api/d/") + *segment, "PUT",
                                {{"x-delete-token", existing->deleteToken.toUtf8()}}, bundle,
                                [existing, done](const BrisentaAnswer& answer) {
                                    if (!answer.succeeded())
                                        return done(std::nullopt, answer.failure(QStringLiteral("Publish failed")));
                                    // The old record is handed back as it was and nothing is
                                    // stored, so `publishedAt` stays the time of the first
                                    // publish.
                                    done(existing, {});
                                });
            return;
        }
        sendBrisentaRequest(
            *m_network, this, m_origin, QStringLiteral("/api/publish"), "POST", {}, bundle,
            [this, projectID, done](const BrisentaAnswer& answer) {
                if (!answer.succeeded())
                    return done(std::nullopt, answer.failure(QStringLiteral("Publish failed")));
                // Gives none for an absent or non-string field, so a malformed answer ends in the
                // check below instead of an exception.
                const auto text = [&](const char* key) -> std::optional<QString> {
                    const auto it = answer.object.find(key);
                    if (it == answer.object.end() || !it->is_string())
                        return std::nullopt;
                    return QString::fromStdString(it->get<std::string>());
                };
                const auto id = text("id");
                const auto deleteToken = text("deleteToken");
                // Later updates and the withdrawal need both the id and the token, so an answer
                // without either is reported as a failure and not stored.
                if (!id || !deleteToken)
                    return done(std::nullopt, QStringLiteral("the publish response was missing its link"));
                // Without a "url" in the answer the link is put together from the origin: id "k7"
                // gives the origin followed by "/d/k7".
                const QString url = text("url").value_or(m_origin.toString(QUrl::FullyEncoded) + QStringLiteral("/d/") + *id);
                // Made from whole milliseconds in UTC, the same way record() rebuilds the time, so
                // the two compare equal.
                const BrisentaPublishRecord made {*id, url, *deleteToken,
                                                  QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(),
                                                                                 Qt::UTC)};
                // Success is reported only after the keychain attempt, so a publish started from
                // `done` can find the token and update in place instead of making a second link.
                store(projectID, made, [made, done] { done(made, {}); });
            });
    });
}

void BrisentaPublish::unpublish(const QString& projectID, std::function<void(std::optional<QString> failure)> done)
{
    record(projectID, [this, projectID, done = std::move(done)](std::optional<BrisentaPublishRecord> existing,
                                                              const std::optional<QString>& unreadable) {
        if (unreadable)
            return done(unreadable);
        // Nothing published means nothing to withdraw, which counts as success and sends no
        // request.
        if (!existing)
            return done(std::nullopt);
        const auto segment = brisentaPathSegment(existing->id);
        if (!segment)
            return done(QStringLiteral("The published canvas has no usable id."));
        sendBrisentaRequest(*m_network, this, m_origin, QStringLiteral("/api/d/") + *segment, "DELETE",
                            {{"x-delete-token", existing->deleteToken.toUtf8()}}, std::nullopt,
                            [this, projectID, done](const BrisentaAnswer& answer) {
                                // Gone already is as good as withdrawn.
                                const bool released
                                    = answer.succeeded()
                                      || (!answer.transportError && (answer.status == 404 || answer.status == 410));
                                // Any other outcome, such as a 500 or a lost connection, leaves
                                // both halves in place, because the link may still be public and
                                // the token is needed to withdraw it.
                                if (!released)
                                    return done(answer.failure(QStringLiteral("Unpublish failed")));
                                store(projectID, std::nullopt, [done] { done(std::nullopt); });
                            });
    });
}

} // namespace mirovanti
