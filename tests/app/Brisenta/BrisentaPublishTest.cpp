#include "app/Brisenta/BrisentaPublish.h"

#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The account part is the same text as the defaults key of the record, so both halves are found
// from the project id p1.
const KeychainItem publishItem {QStringLiteral("Mirovanti.Brisenta"), QStringLiteral("brisentaPublish.p1")};

class BrisentaPublishTest : public ::testing::Test {
protected:
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore store {keychain, false};
    Defaults defaults {QStringLiteral("test.brisenta-publish")};
    // Declared after the store and the defaults it is given, so it is destroyed before them.
    std::unique_ptr<BrisentaPublish> publisher;
    const Json bundle = Json::parse(R"({"name":"Menu","artboards":[],"layout":{},"tokens":null})");

    void SetUp() override
    {
        // Defaults can outlast the process. A record left by a run that broke off would turn a
        // first publish into an update, so they are cleared before each test as well as after it.
        test::clearDefaults(defaults);
        publisher = std::make_unique<BrisentaPublish>(standIn.url(""), store, defaults);
    }
    void TearDown() override { test::clearDefaults(defaults); }

    // Publishes the fixture's bundle as project p1 and waits for the callback, which may come
    // after the call has returned. On success the record is set; on failure the text says why.
    std::pair<std::optional<BrisentaPublishRecord>, QString> publish()
    {
        std::pair<std::optional<BrisentaPublishRecord>, QString> outcome;
        bool ended = false;
        publisher->publish(bundle, QStringLiteral("p1"), [&](std::optional<BrisentaPublishRecord> record, const QString& failure) {
            outcome = {record, failure};
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return ended; }));
        return outcome;
    }

    std::optional<QString> unpublish()
    {
        // Success is an empty optional, so the starting value must be something else; otherwise a
        // callback that never came would look like a successful withdrawal.
        std::optional<QString> failure = QStringLiteral("unset");
        bool ended = false;
        publisher->unpublish(QStringLiteral("p1"), [&](std::optional<QString> answer) {
            failure = answer;
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return ended; }));
        return failure;
    }

    // The failure of the last read, if it failed.
    std::optional<QString> recordFailure;
    // Reads the record of p1. An empty result can mean that there is none or that reading failed;
    // recordFailure, overwritten by each answer, tells the two apart.
    std::optional<BrisentaPublishRecord> record()
    {
        std::optional<BrisentaPublishRecord> found;
        bool ended = false;
        publisher->record(QStringLiteral("p1"), [&](std::optional<BrisentaPublishRecord> answer,
                                                    const std::optional<QString>& failure) {
            found = answer;
            recordFailure = failure;
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return ended; }));
        return found;
    }

    // Puts a publish in place for tests that start from one. The id holds a slash on purpose, so
    // that later requests show whether it is encoded in the path, and the request list is emptied
    // so that a test sees only its own requests.
    void published()
    {
        standIn.answers["POST /api/publish"] = {200, R"({"id":"d/1","deleteToken":"del-1","url":"https://x/d/1"})"};
        ASSERT_TRUE(publish().first);
        standIn.requests.clear();
    }
};

// Writes the tokens file where the bundle looks for it. The file is closed on return, before the
// caller passes the returned folder on to be read.
QString writeTokens(const QTemporaryDir& folder, const QByteArray& bytes)
{
    QDir().mkpath(folder.filePath("_design"));
    QFile file(folder.filePath("_design/tokens.json"));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return folder.path();
}

} // namespace

TEST_F(BrisentaPublishTest, TheBundle)
{
    // The exports differ in indentation and spacing, and one is a default export. The name
    // notexported contains the keyword and must stay untouched.
    const QString library = QStringLiteral("import x from 'y';\nexport default function Kit() {}\n  export const Button = 1;\n"
                                           "\texport   function Card() {}\nconst notexported = 2;\n");
    // The numbers cover rounding of halves on both sides of zero, values that are not finite, and
    // one far too large for an integer.
    const QList<BrisentaPublishArtboard> artboards = {
        {"Home.tsx", "home()", 390.4, 10.5, -10.5},
        {"design-system.tsx", "ds()", 800, NAN, INFINITY},
        {"About.tsx", "about()", 1e300, 0, 2.5},
    };
    QTemporaryDir none;
    const Json plain = BrisentaPublish::bundle("Menu", artboards, none.path(), {}, std::nullopt);
    EXPECT_EQ(plain["name"], "Menu");
    EXPECT_EQ(plain["artboards"], Json::parse(R"J([{"file":"Home.tsx","code":"home()"},
        {"file":"design-system.tsx","code":"ds()"},{"file":"About.tsx","code":"about()"}])J"));
    // Halves round away from zero: 10.5 gives 11, -10.5 gives -11 and 2.5 gives 3. NaN, infinity
    // and 1e300 all become 0, so the layout holds plain whole numbers.
    EXPECT_EQ(plain["layout"], Json::parse(R"({"Home.tsx":{"x":11,"y":-11,"w":390},
        "design-system.tsx":{"x":0,"y":0,"w":800},"About.tsx":{"x":0,"y":3,"w":0}})"));
    EXPECT_TRUE(plain["tokens"].is_null());
    // Without pages the key is left out altogether, whereas absent tokens are written as null.
    EXPECT_FALSE(plain.contains("pages"));

    // The default export becomes a constant with a fixed name, and the other exports lose the
    // keyword and their indentation. The import line stays as it is.
    const QString prepared = QStringLiteral("import x from 'y';\nconst __LIB_DEFAULT = function Kit() {}\nconst Button = 1;\n"
                                            "function Card() {}\nconst notexported = 2;\n");
    const Json withLibrary = BrisentaPublish::bundle("Menu", artboards, none.path(), {}, library);
    // The library is put before each screen's code with a blank line between them. The
    // design-system.tsx artboard is the exception and keeps its own code alone.
    EXPECT_EQ(withLibrary["artboards"][0]["code"], (prepared + "\n\nhome()").toStdString());
    EXPECT_EQ(withLibrary["artboards"][1]["code"], "ds()");
    EXPECT_EQ(withLibrary["artboards"][2]["code"], (prepared + "\n\nabout()").toStdString());
    // An empty library counts as none, so no blank lines are added in front of the code.
    EXPECT_EQ(BrisentaPublish::bundle("Menu", artboards, none.path(), {}, QString())["artboards"], plain["artboards"]);

    QTemporaryDir design;
    EXPECT_EQ(BrisentaPublish::bundle("M", {}, writeTokens(design, R"({"colors":{"a":"#fff"}})"), {}, {})["tokens"],
              Json::parse(R"({"colors":{"a":"#fff"}})"));
    // Tokens that do not parse give null, just like a folder without a tokens file, and the bundle
    // is still built.
    EXPECT_TRUE(BrisentaPublish::bundle("M", {}, writeTokens(design, "{"), {}, {})["tokens"].is_null());

    BrisentaPublishPages pages;
    pages.pages = {{"p1", "Main"}, {"p2", "Empty"}};
    // Gone.tsx points to a page that does not exist and must appear nowhere. The screens come from
    // this assignment alone: the bundle below has no artboards, yet its pages list their files.
    pages.assign = {{"Home.tsx", "p1"}, {"About.tsx", "p1"}, {"Gone.tsx", "p9"}};
    const Json paged = BrisentaPublish::bundle("M", {}, none.path(), pages, {});
    ASSERT_EQ(paged["pages"].size(), 2u);
    EXPECT_EQ(paged["pages"][0]["name"], "Main");
    std::vector<std::string> screens = paged["pages"][0]["screens"];
    // Sorted first, so that the check does not depend on the order of screens within a page.
    std::sort(screens.begin(), screens.end());
    EXPECT_EQ(screens, (std::vector<std::string> {"About.tsx", "Home.tsx"}));
    EXPECT_EQ(paged["pages"][1], Json::parse(R"({"name":"Empty","screens":[]})"));
}

TEST_F(BrisentaPublishTest, AFirstPublishStoresTheRecordAndLaterOnesUpdateIt)
{
    // The answer carries no address, so the link is built from the service's own address and the
    // id, here /d/d1.
    standIn.answers["POST /api/publish"] = {200, R"({"id":"d1","deleteToken":"del-1"})"};
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const auto [first, failure] = publish();
    ASSERT_TRUE(first) << failure.toStdString();
    EXPECT_EQ(first->url, standIn.url("/d/d1").toString());
    EXPECT_EQ(first->deleteToken, "del-1");
    EXPECT_GE(first->publishedAt.toMSecsSinceEpoch(), before);
    EXPECT_EQ(Json::parse(standIn.requests[0].body.toStdString()), bundle);
    EXPECT_EQ(standIn.requests[0].contentType, "application/json");
    // A first publish has no token to show yet, and no authorization is sent either.
    EXPECT_TRUE(standIn.requests[0].deleteToken.isEmpty());
    EXPECT_TRUE(standIn.requests[0].authorization.isEmpty());

    const QVariantMap stored = defaults.value("brisentaPublish.p1").toMap();
    // The delete token must not be among these keys; it belongs in the keychain only.
    EXPECT_EQ(stored.keys(), (QStringList {"id", "publishedAt", "url"}));
    EXPECT_EQ(stored.value("id"), "d1");
    EXPECT_EQ(qint64(stored.value("publishedAt").toDouble()), first->publishedAt.toMSecsSinceEpoch());
    EXPECT_EQ(keychain->stored(publishItem), "del-1");

    // With a record in place the same call becomes a PUT that proves itself with the stored token.
    // The record comes back equal to the first, so the publishing time is not renewed.
    standIn.answers["PUT /api/d/d1"] = {204, ""};
    const auto [again, updateFailure] = publish();
    EXPECT_EQ(again, first) << updateFailure.toStdString();
    EXPECT_EQ(standIn.requests.back().method, "PUT");
    EXPECT_EQ(standIn.requests.back().deleteToken, "del-1");
    EXPECT_EQ(record(), first);

    // A refused update reports the service's own error text and leaves the earlier record as it
    // was, since the old link still stands.
    standIn.answers["PUT /api/d/d1"] = {500, R"({"error":"full"})"};
    EXPECT_EQ(publish().second, "full");
    EXPECT_EQ(record(), first);
}

TEST_F(BrisentaPublishTest, FailedFirstPublishesStoreNothing)
{
    // The error in the body comes first, then a text with the status. A 200 is also a failure when
    // the id or the token is missing or the body is not JSON, because such a link could never be
    // updated or withdrawn.
    const struct {
        int status;
        QByteArray body;
        const char* failure;
    } cases[] = {
        {500, R"({"error":"full"})", "full"},
        {404, "", "Publish failed (404)"},
        {200, R"({"id":"d1","url":"https://x"})", "the publish response was missing its link"},
        {200, R"({"deleteToken":"t"})", "the publish response was missing its link"},
        {200, "not json", "the publish response was missing its link"},
    };
    for (const auto& c : cases) {
        standIn.answers["POST /api/publish"] = {c.status, c.body};
        const auto [made, failure] = publish();
        EXPECT_FALSE(made) << c.body.constData();
        EXPECT_EQ(failure, QString::fromUtf8(c.failure));
        // Neither half may stay behind. This also lets the next case begin as a first publish,
        // since a leftover record would send a PUT instead.
        EXPECT_FALSE(defaults.contains("brisentaPublish.p1"));
        EXPECT_TRUE(keychain->values.isEmpty());
    }
}

TEST_F(BrisentaPublishTest, UnpublishingForgetsOnlyWhatTheServiceLetGo)
{
    // With nothing published, withdrawing succeeds at once and sends no request.
    EXPECT_EQ(unpublish(), std::nullopt);
    EXPECT_TRUE(standIn.requests.empty());

    // Statuses 404 and 410 mean the page is already gone, so they count as withdrawn. Each round
    // can publish afresh because the one before removed the record.
    for (const int status : {200, 404, 410}) {
        published();
        standIn.answers["DELETE /api/d/d%2F1"] = {status, ""};
        EXPECT_EQ(unpublish(), std::nullopt) << status;
        EXPECT_EQ(standIn.requests.back().path, "/api/d/d%2F1");
        EXPECT_EQ(standIn.requests.back().deleteToken, "del-1");
        EXPECT_FALSE(defaults.contains("brisentaPublish.p1"));
        EXPECT_EQ(keychain->stored(publishItem), std::nullopt);
    }

    published();
    // Any other status keeps both halves, so that the withdrawal can be tried again.
    standIn.answers["DELETE /api/d/d%2F1"] = {503, ""};
    EXPECT_EQ(unpublish(), "Unpublish failed (503)");
    ASSERT_TRUE(record());
    EXPECT_EQ(keychain->stored(publishItem), "del-1");

    // With the server closed there is no status at all; the failure must still carry a text, and
    // nothing is forgotten.
    standIn.close();
    const auto failure = unpublish();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(record());
    EXPECT_EQ(keychain->stored(publishItem), "del-1");
}

TEST_F(BrisentaPublishTest, AKeychainThatCannotBeReadIsAFailureNeverNoLink)
{
    published();
    // Only the token half is unreachable now; the defaults still say that p1 is published.
    keychain->locked = true;
    EXPECT_EQ(record(), std::nullopt);
    ASSERT_TRUE(recordFailure);
    EXPECT_TRUE(recordFailure->contains(QStringLiteral("could not be read from the keychain"))) << recordFailure->toStdString();

    // Neither a second link nor a withdrawal sent without its key, and the record stays.
    standIn.answers["DELETE /api/d/d%2F1"] = {200, ""};
    const auto [made, failure] = publish();
    EXPECT_FALSE(made);
    EXPECT_EQ(failure, *recordFailure);
    EXPECT_EQ(unpublish(), *recordFailure);
    EXPECT_TRUE(standIn.requests.empty());
    EXPECT_TRUE(defaults.contains("brisentaPublish.p1"));

    // Once the keychain opens again the same record is whole without another publish, and the
    // successful read clears the failure.
    keychain->locked = false;
    ASSERT_TRUE(record());
    EXPECT_EQ(recordFailure, std::nullopt);
    EXPECT_EQ(record()->url, "https://x/d/1");
}

TEST_F(BrisentaPublishTest, AnEarlierReleasesDeleteTokenMovesIntoTheKeychain)
{
    // In this older layout the token lies in the defaults beside the rest. Reading the record is
    // enough to move it: the keychain gets the token and the entry is rewritten without it.
    defaults.setValue("brisentaPublish.p1", QVariantMap {{"id", "d1"}, {"url", "https://x/d/d1"},
                                                         {"publishedAt", 1000.0}, {"deleteToken", "old-1"}});
    const auto found = record();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (BrisentaPublishRecord {"d1", "https://x/d/d1", "old-1", QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)}));
    EXPECT_EQ(keychain->stored(publishItem), "old-1");
    EXPECT_EQ(defaults.value("brisentaPublish.p1").toMap().keys(), (QStringList {"id", "publishedAt", "url"}));

    // Without a token anywhere there is no record.
    keychain->values.clear();
    EXPECT_EQ(record(), std::nullopt);
    // An entry whose id is a number and that has no publishing time gives no record, even though
    // it holds a token.
    defaults.setValue("brisentaPublish.p1", QVariantMap {{"id", 5}, {"url", "u"}, {"deleteToken", "t"}});
    EXPECT_EQ(record(), std::nullopt);
}
