// Keys of the user defaults come back exactly as given, also those that the
// settings layer would rewrite.
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Data is stored as base64: text that is no base64 of any data (a hand edit,
// a stray write) is read as the text it is, so its store keeps it aside as it
// was and every later write leaves it so, instead of the bytes a lenient
// decoding would make of it.
TEST(DefaultsKeys, DataThatIsNoBase64StaysAsItWas)
{
    const QString domain = QStringLiteral("test.defaults-data.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Defaults defaults(domain);
        defaults.setValue(QStringLiteral("good"), QByteArray("[1,2]"));
        defaults.sync();
    }
    QFile file(Defaults::domainPath(domain));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("\"good\"", "\"bad\": {\"$data\": \"!!!garbage@@@\"}, \"good\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    {
        Defaults defaults(domain);
        EXPECT_EQ(defaults.value(QStringLiteral("good")), QVariant(QByteArray("[1,2]")));
        const QVariant bad = defaults.value(QStringLiteral("bad"));
        EXPECT_EQ(bad.typeId(), QMetaType::QVariantMap);
        defaults.setValue(QStringLiteral("bad.unreadable-1"), bad);
        defaults.sync();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\"$data\": \"!!!garbage@@@\""), 2);
}

// A blank settings file lost what it held: it is kept aside, as a cut one is.
TEST(DefaultsKeys, ABlankFileIsKeptAsideAndSaid)
{
    for (const QByteArray& blank : {QByteArray(), QByteArray(" \n\t \n")}) {
        const QString domain = QStringLiteral("test.defaults-blank.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString path = Defaults::domainPath(domain);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(blank);
        file.close();
        const Defaults defaults(domain);
        ASSERT_FALSE(defaults.unreadableFile.isEmpty());
        QFile aside(defaults.unreadableFile);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), blank);
    }
}
