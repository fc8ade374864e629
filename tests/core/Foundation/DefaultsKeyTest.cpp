// Keys of the user defaults come back exactly as given, also those that the
// settings layer would rewrite.
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(DefaultsKeys, EveryKeyReadsBackUnchangedAfterARestart)
{
    const QString domain = QStringLiteral("test.defaults-keys.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QStringList keys {
        QStringLiteral("designProjectNavigation:/a/c"),
        QStringLiteral("designProjectNavigation:/a\\b/c"),
        QStringLiteral("workDesignNavigation:ab//cd+/=:1B4E28BA-2FA1-11D2-883F-0016D3CCA427"),
        QStringLiteral("designProjectNavigation:/folder/"),
        QStringLiteral("/leading"),
        QStringLiteral("100% sure"),
        QStringLiteral("a%2Fb"),
        QStringLiteral("plain.key"),
    };
    {
        Defaults defaults(domain);
        for (qsizetype i = 0; i < keys.size(); ++i)
            defaults.setValue(keys[i], int(i));
        defaults.sync();
    }
    Defaults defaults(domain);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(defaults.contains(keys[i])) << keys[i].toStdString();
        EXPECT_EQ(defaults.storedInteger(keys[i]), i) << keys[i].toStdString();
    }
    QStringList listed = defaults.keys();
    listed.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Neighbours the rewriting would have merged stay apart.
    EXPECT_FALSE(defaults.contains(QStringLiteral("designProjectNavigation:/a/b/c")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("workDesignNavigation:ab/cd+/=:1B4E28BA-2FA1-11D2-883F-0016D3CCA427")));
    defaults.remove(keys[1]);
    EXPECT_FALSE(defaults.contains(keys[1]));
    EXPECT_TRUE(defaults.contains(keys[0]));
    QFile::remove(Defaults::domainPath(domain));
}
