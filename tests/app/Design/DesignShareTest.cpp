// Sharing a design by link, below the controller: the share service client
// against a loopback stand-in, the bundle built from a design folder, the
// record store with its keychain token, and the folder watcher.
#include "app/Design/DesignShareBundle.h"
#include "app/Design/DesignShareClient.h"
#include "app/Design/DesignShareRecord.h"
#include "app/Design/DesignShareWatcher.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/Json.h"
#include "tests/support/DesignShareStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Waits for a call that is expected to succeed. result() throws again whatever the call failed
// with, so an unexpected failure ends the test.
template <typename T>
T shareResult(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

// The failure's text; empty when the call succeeded.
template <typename T>
QString shareFailure(QFuture<T> future, int* code = nullptr)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        // The future is finished by now, so this does not block. It is called because it throws
        // the stored failure again, which the handlers below turn into text.
        future.waitForFinished();
    } catch (const DesignShareClient::Status& status) {
        // The code is written only for an answer with an HTTP status. After a success or any other
        // failure the caller's variable keeps its old value.
        if (code)
            *code = status.code;
        return status.message();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// Sets the origin for one scope. The destructor unsets the variable and does not bring back an
// earlier value, so two of these must not be nested.
struct ScopedOrigin {
    explicit ScopedOrigin(const QByteArray& value) { qputenv("MIROVANTI_DESIGN_SHARE_ORIGIN", value); }
    ~ScopedOrigin() { qunsetenv("MIROVANTI_DESIGN_SHARE_ORIGIN"); }
};

class DesignShareClientTest : public ::testing::Test {
protected:
    // The order of the members is needed: the origin takes the service's address, and the client
    // reads the environment variable that the origin has just set. The /pre prefix shows that a
    // path in the configured origin is kept in every request.
    DesignShareStandIn service {QStringLiteral("/pre")};
    QNetworkAccessManager network;
    ScopedOrigin origin {service.origin().toUtf8()};
    DesignShareClient client {DesignShareClient::defaultOrigin(), &network};
};

} // namespace

TEST(DesignShareOriginTest, OnlyHttpsOrLoopbackHttpReplacesTheBuiltInOrigin)
{
    const QString builtIn = DesignShareClient::builtInOrigin;
    struct Case {
        const char* value;
        QString expected;
    };
    // The refused values are the empty text, other schemes, text that is no address, and plain
    // http to a remote host. Being on the loopback does not help ftp. Accepted values keep their
    // port and path.
    for (const Case& c : {Case {"", builtIn}, Case {"file:///x", builtIn}, Case {"http://share.example.com", builtIn},
                          Case {"not an address", builtIn}, Case {"ftp://127.0.0.1/x", builtIn},
                          Case {"http://127.0.0.1:8123/pre", QStringLiteral("http://127.0.0.1:8123/pre")},
                          Case {"http://localhost:9", QStringLiteral("http://localhost:9")},
                          Case {"https://share.example.com", QStringLiteral("https://share.example.com")}}) {
        ScopedOrigin origin(c.value);
        EXPECT_EQ(DesignShareClient::defaultOrigin().toString(), c.expected) << c.value;
    }
    // An absent variable is a case of its own beside the empty one above, and gives the same
    // result.
    qunsetenv("MIROVANTI_DESIGN_SHARE_ORIGIN");
    EXPECT_EQ(DesignShareClient::defaultOrigin().toString(), builtIn);
}

TEST_F(DesignShareClientTest, CreatePostsUnderThePrefixWithoutCredentialAndKeepsOnlyAWebLink)
{
    const DesignShareClient::Created created = shareResult(client.create());
    EXPECT_EQ(created.slug, QStringLiteral("abc"));
    EXPECT_EQ(created.token, QStringLiteral("tok-1"));
    EXPECT_EQ(created.url, QStringLiteral("https://share.example/abc"));
    ASSERT_EQ(service.seen.size(), 1u);
    EXPECT_EQ(service.seen[0].method, QStringLiteral("POST"));
    EXPECT_EQ(service.seen[0].target, QStringLiteral("/pre/api/shares"));
    // The token only comes into being with the reply, so there is nothing to send yet.
    EXPECT_FALSE(service.seen[0].authorization);

    // The url is absent, has a scheme other than the web's, or is a number. In each case the link
    // is put together from the origin and the slug, giving <origin>/s1. The second literal has its
    // own delimiter because its text contains the characters that would end a plain raw string.
    for (const QByteArray& reply : {QByteArrayLiteral(R"({"slug":"s1","token":"t"})"),
                                    QByteArrayLiteral(R"j({"slug":"s1","token":"t","url":"javascript:x()"})j"),
                                    QByteArrayLiteral(R"({"slug":"s1","token":"t","url":7})")}) {
        service.create.body = reply;
        EXPECT_EQ(shareResult(client.create()).url, service.origin() + QStringLiteral("/s1")) << reply.constData();
    }
}

TEST_F(DesignShareClientTest, ACreateReplyWithoutUsableSlugOrTokenIsNoLink)
{
    // The slug becomes part of later request paths, such as /api/shares/<slug>, so "../x" would
    // point somewhere else. A token that is not a string is refused like a missing one.
    for (const QByteArray& reply :
         {QByteArrayLiteral(R"({"slug":"s1","token":5})"), QByteArrayLiteral(R"({"slug":"../x","token":"t"})"),
          QByteArrayLiteral(R"({"token":"t"})"), QByteArrayLiteral("not json"), QByteArrayLiteral("[]")}) {
        service.create.body = reply;
        EXPECT_EQ(shareFailure(client.create()), DesignShareClient::noLink) << reply.constData();
    }
}

TEST_F(DesignShareClientTest, AssetsAndBundlesCarryTheTokenAndTheirTypes)
{
    // An asset has the name in the design, the file name at the service and the bytes. The target
    // uses the second, 0123.svg, not logo.svg.
    EXPECT_EQ(shareFailure(client.putAsset(QStringLiteral("abc"), QStringLiteral("tok"),
                                        {QStringLiteral("logo.svg"), QStringLiteral("0123.svg"), "<svg/>"})),
              QString());
    EXPECT_EQ(shareFailure(client.putAsset(QStringLiteral("abc"), QStringLiteral("tok"),
                                        {QStringLiteral("x.bin"), QStringLiteral("0123.bin"), "x"})),
              QString());
    ASSERT_EQ(service.seen.size(), 2u);
    EXPECT_EQ(service.seen[0].target, QStringLiteral("/pre/api/shares/abc/assets/0123.svg"));
    EXPECT_EQ(service.seen[0].type, QStringLiteral("image/svg+xml"));
    EXPECT_EQ(service.seen[0].authorization, QStringLiteral("Bearer tok"));
    EXPECT_EQ(service.seen[0].body, QByteArray("<svg/>"));
    // An extension without a known image type is still sent, with the general binary type.
    EXPECT_EQ(service.seen[1].type, QStringLiteral("application/octet-stream"));

    struct Case {
        QByteArray reply;
        QStringList missing;
    };
    // The list counts only if all its entries are strings: ["a",1] gives nothing at all, not just
    // "a". An empty or unsuitable body after a 200 means that nothing is missing and is no
    // failure. A valid list keeps its order.
    for (const Case& c : {Case {"{}", {}}, Case {R"({"missing":"a"})", {}}, Case {R"({"missing":["a",1]})", {}},
                          Case {"", {}}, Case {R"({"missing":["b","a"]})", {"b", "a"}}}) {
        service.bundles.push_back({200, c.reply});
        EXPECT_EQ(shareResult(client.putBundle(QStringLiteral("abc"), QStringLiteral("tok"), "{\"format\":1}")), c.missing)
            << c.reply.constData();
    }
    EXPECT_EQ(service.seen.back().target, QStringLiteral("/pre/api/shares/abc"));
    EXPECT_EQ(service.seen.back().type, QStringLiteral("application/json"));
    EXPECT_EQ(service.seen.back().body, QByteArray("{\"format\":1}"));
}

TEST_F(DesignShareClientTest, AnswersOutsideSuccessCarryTheServiceTextOrTheStatus)
{
    // Filled in by shareFailure, first with 500 and later with 403.
    int code = 0;
    service.bundles.push_back({500, R"({"error":"full"})"});
    EXPECT_EQ(shareFailure(client.putBundle(QStringLiteral("abc"), QStringLiteral("t"), "{}"), &code), QStringLiteral("full"));
    EXPECT_EQ(code, 500);
    // Without an error text in the body the message is made from the status number.
    service.bundles.push_back({500, ""});
    EXPECT_EQ(shareFailure(client.putBundle(QStringLiteral("abc"), QStringLiteral("t"), "{}")),
              QStringLiteral("The share service answered 500."));

    // A 404 to a DELETE means that the link is already gone, which is the aim of the call, so it
    // counts as success.
    service.remove = {404, R"({"error":"gone"})"};
    EXPECT_EQ(shareFailure(client.remove(QStringLiteral("abc"), QStringLiteral("t"))), QString());
    EXPECT_EQ(service.seen.back().method, QStringLiteral("DELETE"));
    EXPECT_EQ(service.seen.back().authorization, QStringLiteral("Bearer t"));
    // Other refusals stay failures, since the link is still there.
    service.remove = {403, R"({"error":"not yours"})"};
    EXPECT_EQ(shareFailure(client.remove(QStringLiteral("abc"), QStringLiteral("t")), &code), QStringLiteral("not yours"));
    EXPECT_EQ(code, 403);
}

namespace {

class DesignShareBundleTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // The folder's name matters here: it becomes the name in the document.
    QString root = QDir(folder.path()).filePath(QStringLiteral("Landing"));

    void SetUp() override
    {
        put(QStringLiteral("theme.json"), "{}");
        put(QStringLiteral("artboards/home.tsx"), "export default () => <div/>;\n");
    }
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
    Json document(const DesignShareBundle& bundle) { return parseJson(bundle.json); }
};

// Works out the hash on its own, so the tests compare the bundle's names and digest with a second
// calculation.
QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(DesignShareBundleTest, TheDocumentHasSortedKeysDevicesAndPagesWithTheSharedRuntime)
{
    // The comment on the first line assigns the page to a device. The artboard from SetUp has
    // none, and its device is null.
    put(QStringLiteral("artboards/tab.tsx"), "// @device: tablet\nexport default () => <p/>;\n");
    // The bytes FF and FE cannot occur in UTF-8. By name this file would come first, so its
    // absence also shows in home.tsx being page 0.
    put(QStringLiteral("artboards/broken.tsx"), QByteArray("export default () => <p>\xff\xfe</p>;\n"));
    const DesignShareBundle bundle = DesignShareBundle::build(root);
    const Json json = document(bundle);
    // Comparing the raw text fixes what parsing would hide: sorted keys, no spaces, and an empty
    // assets object instead of a missing key.
    EXPECT_TRUE(bundle.json.startsWith(R"({"assets":{},"devices":[{"id":"desktop","title":"Desktop","width":1200})"))
        << bundle.json.left(120).constData();
    EXPECT_EQ(json["format"], 1);
    EXPECT_EQ(json["name"], "Landing");
    ASSERT_EQ(json["devices"].size(), 3u);
    EXPECT_EQ(json["devices"][1]["width"], 768);
    EXPECT_EQ(json["devices"][2]["id"], "phone");
    ASSERT_EQ(json["pages"].size(), 2u) << "the artboard that is not UTF-8 is left out";
    EXPECT_EQ(json["pages"][0]["artboard"], "artboards/home.tsx");
    EXPECT_TRUE(json["pages"][0]["device"].is_null());
    EXPECT_EQ(json["pages"][1]["device"], "tablet");
    // The designrt scheme exists only inside the program. A browser that opens the link could not
    // load from it, so the runtime's scripts must point to /rt/ instead.
    EXPECT_FALSE(bundle.json.contains("designrt://runtime/"));
    EXPECT_TRUE(QString::fromStdString(json["pages"][0]["html"].get<std::string>()).contains(QStringLiteral("/rt/")));
    EXPECT_EQ(bundle.digest(), sha(bundle.json));
    // The digest is taken over these bytes, so a build whose output varied would make an unchanged
    // design look changed.
    EXPECT_EQ(DesignShareBundle::build(root).json, bundle.json) << "equal content, equal bytes";
}

TEST_F(DesignShareBundleTest, AssetsAreNamedByContentWithinTheirLimits)
{
    // The length is nine bytes: the one written in hex, then "PNG-logo".
    const QByteArray png("\x89PNG-logo", 9);
    // The extension is matched without regard to case and written in lower case, so Logo.PNG and
    // copy.png lead to the same file name.
    put(QStringLiteral("assets/Logo.PNG"), png);
    put(QStringLiteral("assets/copy.png"), png);
    // The first two are no images and are passed over silently, whereas empty.gif and over.webp
    // are images that cannot be shared and are reported as skipped. The image in sub/ is neither
    // taken nor reported, as only the folder itself is read.
    put(QStringLiteral("assets/.DS_Store"), "x");
    put(QStringLiteral("assets/notes.txt"), "x");
    put(QStringLiteral("assets/empty.gif"), "");
    // A file of exactly the limit is taken, and one byte more is too much.
    put(QStringLiteral("assets/exact.jpg"), QByteArray(DesignShareBundle::assetLimit, 'j'));
    put(QStringLiteral("assets/over.webp"), QByteArray(DesignShareBundle::assetLimit + 1, 'w'));
    put(QStringLiteral("assets/sub/inner.png"), "inner");
    const DesignShareBundle bundle = DesignShareBundle::build(root);
    QStringList names;
    for (const auto& asset : bundle.assets)
        names << asset.name;
    // Names sort by character code, so the capital L comes before the small c.
    EXPECT_EQ(names, QStringList({"Logo.PNG", "copy.png", "exact.jpg"}));
    EXPECT_EQ(bundle.assets[0].file, sha(png) + QStringLiteral(".png"));
    EXPECT_EQ(bundle.assets[1].file, bundle.assets[0].file) << "two equal images, one file";
    EXPECT_EQ(bundle.skipped, QStringList({"empty.gif", "over.webp"}));
    const Json assets = document(bundle)["assets"];
    // The document lists names, not files: three entries although two of them share one file.
    EXPECT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets["copy.png"], assets["Logo.PNG"]);
}

TEST_F(DesignShareBundleTest, ALinkedAssetsFolderSharesAndNamesNothingOfWhatItLeadsTo)
{
    // Of the two images outside, one is small enough to be shared and the other would be reported
    // as skipped. If the link were followed, either list would show it, and even a name in the
    // skipped list would tell something about the other folder.
    QTemporaryDir outside;
    DesignFiles(outside.path()).write("\x89PNG-secret", QStringLiteral("secret.png"));
    DesignFiles(outside.path()).write(QByteArray(DesignShareBundle::assetLimit + 1, 'w'), QStringLiteral("big.webp"));
    // Here assets itself is the link, not a file in it.
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/assets")));
    const DesignShareBundle bundle = DesignShareBundle::build(root);
    EXPECT_TRUE(bundle.assets.empty());
    EXPECT_TRUE(bundle.skipped.isEmpty()) << bundle.skipped.join(u' ').toStdString();
}

TEST_F(DesignShareBundleTest, ThreeHundredImagesAreTakenAndTheRestSkipped)
{
    // The numbers are padded to three digits, i000 to i300, so that the order by name is the
    // numeric order. With 301 images and room for 300, i300.png is the one left over.
    for (int i = 0; i < 301; ++i)
        put(QStringLiteral("assets/i%1.png").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i));
    const DesignShareBundle bundle = DesignShareBundle::build(root);
    EXPECT_EQ(bundle.assets.size(), 300u);
    EXPECT_EQ(bundle.skipped, QStringList({"i300.png"}));
    // A design folder that does not exist gives an empty bundle, not a failure.
    EXPECT_EQ(DesignShareBundle::build(folder.path() + QStringLiteral("/none")).assets.size(), 0u);
}

namespace {

class DesignShareStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    // The store uses the keychain declared above it, so that member must come first. The tests
    // keep the keychain pointer to look at the entries directly.
    DesignShareStore store {folder.path() + QStringLiteral("/support/design-shares"), KeychainStore(keychain, false)};
    // The time is in UTC and has whole seconds, because the file keeps no fractions and the record
    // must compare equal after reading.
    DesignShareRecord record {QStringLiteral("abc"), QStringLiteral("https://share.example/abc"),
                              QStringLiteral("tok-1"), QDateTime(QDate(2026, 12, 29), QTime(9, 30, 5), Qt::UTC),
                              {QStringLiteral("f1.png")}};

    // A file that cannot be opened gives empty bytes, so checks that something is absent should go
    // along with one that needs content.
    QByteArray fileBytes(const QString& root)
    {
        QFile file(store.file(root));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(DesignShareStoreTest, ARecordIsSavedPrivatelyWithoutItsTokenAndReadBack)
{
    // The root need not exist: the store works on the text of the path.
    const QString root = QStringLiteral("/a/c");
    // The file name is made of the first 24 of the 64 hex digits of the path's hash.
    const QString hash = sha(QByteArrayLiteral("/a/c")).left(24);
    EXPECT_EQ(store.file(root), store.directory() + QLatin1Char('/') + hash + QStringLiteral(".json"));
    // The path is tidied before it is hashed: "/a/b/../c/" becomes "/a/c", so both spellings find
    // the same record.
    EXPECT_EQ(store.file(QStringLiteral("/a/b/../c/")), store.file(root));
    store.save(record, root);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(store.file(root)).constData(), &status), 0);
    // The mask leaves the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const QByteArray bytes = fileBytes(root);
    EXPECT_FALSE(bytes.contains("token")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"lastUploadAt\": \"2026-12-29T09:30:05Z\"")) << bytes.constData();
    // The keys are written in sorted order.
    EXPECT_LT(bytes.indexOf("lastUploadAt"), bytes.indexOf("slug"));
    EXPECT_EQ(keychain->stored({DesignShareStore::keychainService, hash + QStringLiteral(".json")}), "tok-1");
    // The file has no token, so equality shows that load() joined it in from the keychain.
    EXPECT_EQ(store.load(root), record);

    store.remove(root);
    EXPECT_FALSE(QFile::exists(store.file(root)));
    EXPECT_FALSE(keychain->stored({DesignShareStore::keychainService, hash + QStringLiteral(".json")}));
    store.remove(root); // nothing there: nothing happens
    EXPECT_FALSE(store.load(root));
}

TEST_F(DesignShareStoreTest, LinksAreNotFollowedInTheRootsPath)
{
    const QString real = folder.path() + QStringLiteral("/real");
    QDir().mkpath(real);
    QFile::link(real, folder.path() + QStringLiteral("/link"));
    // The path is tidied as text and not resolved on disk, so a design reached through a link has
    // a record of its own.
    EXPECT_NE(store.file(folder.path() + QStringLiteral("/link")), store.file(real));
}

TEST_F(DesignShareStoreTest, RecordFilesThatDoNotDecodeOrLackTheirTokenAreNoShare)
{
    const QString root = QStringLiteral("/d/e");
    // Nothing has been saved in this test, so the folder must be made before files can be written
    // by hand.
    QDir().mkpath(store.directory());
    const auto write = [&](const QByteArray& bytes) {
        QFile file(store.file(root));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(R"({"slug":"s","url":"u"})");
    EXPECT_FALSE(store.load(root)) << "no uploadedAssets";
    // This one decodes, as the missing upload time is allowed, but a share without its token could
    // be neither updated nor stopped. The case must come before the one below that puts a token in
    // the keychain.
    write(R"({"slug":"s","url":"u","uploadedAssets":[]})");
    EXPECT_FALSE(store.load(root)) << "no token in the keychain";
    write("{broken");
    EXPECT_FALSE(store.load(root));

    // An older file with the token in it: the token moves to the keychain.
    write(R"({"slug":"s","url":"u","token":"old-t","uploadedAssets":["a.png"]})");
    const auto loaded = store.load(root);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->token, QStringLiteral("old-t"));
    EXPECT_FALSE(loaded->lastUploadAt);
    // Loading has rewritten the file. The next load therefore depends on the keychain alone for
    // the token, and must give the same record.
    EXPECT_FALSE(fileBytes(root).contains("token"));
    EXPECT_EQ(store.load(root), loaded);
}

TEST(DesignShareWatcherTest, AFolderMadeInTheRootIsReportedAndWatched)
{
    QTemporaryDir folder;
    // The resolved path is used because the watched folders are compared as text below, and the
    // temporary folder may itself lie behind a link.
    const QString root = QDir(folder.path()).canonicalPath();
    int changes = 0;
    DesignShareWatcher watcher(root, [&] { ++changes; });
    // Only folders that exist are watched, and the root is still empty.
    EXPECT_EQ(watcher.watched(), QStringList({root}));
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("assets")));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    // By the time the change is reported, the new folder has been added to the watch.
    EXPECT_EQ(watcher.watched(), QStringList({root, root + QStringLiteral("/assets")}));
    // The count is taken anew, so that the report of the new folder is not mistaken for that of
    // the image.
    const int before = changes;
    QFile image(root + QStringLiteral("/assets/a.png"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.close();
    // A watch on a folder does not reach into its subfolders, so this report depends on assets/
    // having a watch of its own.
    ASSERT_TRUE(waitUntil([&] { return changes > before; })) << "an image added to assets/ is seen";
    watcher.stop();
    EXPECT_TRUE(watcher.watched().isEmpty());
}
