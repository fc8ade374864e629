#include "app/Brisenta/BrisentaCloud.h"

#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class CloudKeychain : public KeychainBackend {
public:
    QHash<KeychainItem, QByteArray> values;
    std::vector<KeychainItem> items(const QString&, bool) override { return {}; }
    std::optional<QByteArray> read(const KeychainItem& item, bool) override
    {
        return values.contains(item) ? std::optional(values.value(item)) : std::nullopt;
    }
    void write(const QByteArray& data, const KeychainItem& item, bool) override { values.insert(item, data); }
    void remove(const KeychainItem& item, bool) override { values.remove(item); }
};

} // namespace

TEST(BrisentaCloud, TheBrowserSignInKeepsTheTokenInTheKeychainOnlyWithItsState)
{
    test::IngestStandIn standIn;
    auto keychain = std::make_shared<CloudKeychain>();
    const KeychainStore store(keychain, false);
    BrisentaCloud cloud(standIn.url(""), store);
    QUrl opened;
    cloud.openBrowser = [&](const QUrl& url) { opened = url; };
    bool ended = false;
    cloud.signIn([&] { ended = true; });
    EXPECT_TRUE(cloud.isWorking());
    ASSERT_TRUE(opened.isValid());
    const QUrlQuery query(opened.query());
    EXPECT_EQ(opened.path(), "/auth/desktop");
    const QUrl callback(query.queryItemValue("redirect"));
    EXPECT_EQ(callback.host(), "127.0.0.1");

    QNetworkAccessManager network;
    const auto visit = [&](const QString& state, const QString& token) {
        QUrl url = callback;
        url.setQuery(QStringLiteral("state=%1&token=%2").arg(state, token));
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
    };
    // Another local program without the state hands in nothing.
    visit(QStringLiteral("guess"), QStringLiteral("evil"));
    EXPECT_FALSE(BrisentaSessionToken::read(store));
    EXPECT_TRUE(cloud.isWorking());

    visit(query.queryItemValue("state"), QStringLiteral("tok-9"));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(BrisentaSessionToken::read(store), "tok-9");
    EXPECT_FALSE(cloud.isWorking());
    EXPECT_FALSE(cloud.failure());
    ASSERT_TRUE(cloud.account());
    EXPECT_EQ(cloud.account()->name, "Ada");
    EXPECT_TRUE(cloud.isSignedIn());
    EXPECT_EQ(standIn.requests.back().authorization, "Bearer tok-9");
}
