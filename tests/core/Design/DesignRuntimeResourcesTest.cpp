// The preview runtime's manifest and the answers of the designrt scheme.
#include "core/Design/DesignResources.h"
#include "core/Design/DesignRuntimeResources.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;
namespace Runtime = DesignRuntimeResources;

namespace {

const char* const runtimeManifestText = R"({
  "version": "7-test",
  "scripts": {
    "reactMotion": {"file": "react-motion.js", "sha256": "aa", "bytes": 3, "packages": {"react": "19.3.1"}},
    "babel": {"file": "babel.js", "sha256": "bb", "bytes": 5, "packages": {"@babel/standalone": "8.0.6"}},
    "htmlToImage": {"file": "html-to-image.js", "sha256": "cc", "bytes": 1, "packages": {}},
    "extra": {"file": "types.json", "sha256": "dd", "bytes": 2, "packages": {}}
  },
  "exports": {"motion/react": ["MotionConfig", "motion"]},
  "ignored": true
})";

void writeRuntimeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DesignRuntimeResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        runtimeDir = folder.filePath(QStringLiteral("DesignRuntime"));
        root = folder.filePath(QStringLiteral("design"));
        writeRuntimeFile(runtimeDir + QStringLiteral("/manifest.json"), runtimeManifestText);
        writeRuntimeFile(runtimeDir + QStringLiteral("/babel.js"), "Babel");
        writeRuntimeFile(runtimeDir + QStringLiteral("/types.json"), "{}");
        writeRuntimeFile(runtimeDir + QStringLiteral("/unlisted.js"), "no");
        writeRuntimeFile(runtimeDir + QStringLiteral("/sub/babel.js"), "deep");
        writeRuntimeFile(root + QStringLiteral("/assets/logo.PNG"), "png bytes");
        writeRuntimeFile(root + QStringLiteral("/assets/a b.png"), "spaced");
        writeRuntimeFile(root + QStringLiteral("/assets/a%20b.png"), "escaped");
        writeRuntimeFile(root + QStringLiteral("/assets/notes.txt"), "text");
        writeRuntimeFile(root + QStringLiteral("/assets/deep/inner.png"), "inner");
        writeRuntimeFile(root + QStringLiteral("/assets/a..b.png"), "dots");
        writeRuntimeFile(folder.filePath(QStringLiteral("outside.png")), "outside");
        ASSERT_EQ(::symlink(qPrintable(folder.filePath(QStringLiteral("outside.png"))),
                            qPrintable(root + QStringLiteral("/assets/link.png"))),
                  0);
        runtime = Runtime::Runtime::load(runtimeDir);
        ASSERT_TRUE(runtime.manifest);
    }

    QTemporaryDir folder;
    QString runtimeDir;
    QString root;
    Runtime::Runtime runtime;
};

TEST_F(DesignRuntimeResourcesTest, ManifestGivesVersionUrlsAndExports)
{
    EXPECT_EQ(runtime.version(), QStringLiteral("7-test"));
    EXPECT_EQ(runtime.url(Runtime::Script::reactMotion), QStringLiteral("designrt://runtime/react-motion.js"));
    EXPECT_EQ(runtime.url(Runtime::Script::babel), QStringLiteral("designrt://runtime/babel.js"));
    EXPECT_EQ(runtime.url(Runtime::Script::htmlToImage), QStringLiteral("designrt://runtime/html-to-image.js"));
    EXPECT_EQ(runtime.exports(QStringLiteral("motion/react")),
              (QSet<QString> {QStringLiteral("MotionConfig"), QStringLiteral("motion")}));
    EXPECT_TRUE(runtime.exports(QStringLiteral("lodash")).isEmpty());
    const Runtime::Manifest::Entry babel = runtime.manifest->scripts.value(QStringLiteral("babel"));
    EXPECT_EQ(babel.bytes, 5);
    EXPECT_EQ(babel.packages.value(QStringLiteral("@babel/standalone")), QStringLiteral("8.0.6"));
}

TEST_F(DesignRuntimeResourcesTest, ResponsesFollowTheRulesOfTheScheme)
{
    const QString immutable = QStringLiteral("max-age=31536000, immutable");
    struct Case {
        const char* url;
        bool withRoot;
        int status;
        const char* mime;
        QByteArray body;
        QString cache;
    };
    const QByteArray notFound = QByteArrayLiteral("Not found");
    const Case cases[] = {
        {"designrt://runtime/babel.js", true, 200, "text/javascript", "Babel", immutable},
        {"designrt://runtime/babel.js", false, 200, "text/javascript", "Babel", immutable},
        {"designrt://runtime/types.json", false, 200, "application/json", "{}", immutable},
        {"designrt://runtime/babel.js?v=2#top", false, 200, "text/javascript", "Babel", immutable},
        {"designrt://runtime/", false, 404, "text/plain", notFound, immutable},
        {"designrt://runtime/sub/babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://runtime/unlisted.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://runtime/..babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://runtime/manifest.json", false, 404, "text/plain", notFound, immutable},
        {"designrt://runtime:8080/babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://user@runtime/babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://user:secret@runtime/babel.js", false, 404, "text/plain", notFound, immutable},
        {"https://runtime/babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt:///babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://other/babel.js", false, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/logo.PNG", true, 200, "image/png", "png bytes", QStringLiteral("no-cache")},
        {"designrt://shell/assets/logo.PNG?x=1", true, 200, "image/png", "png bytes", QStringLiteral("no-cache")},
        {"designrt://shell/assets/logo.PNG", false, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/a%20b.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/deep/inner.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/a..b.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/../outside.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/notes.txt", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/link.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/missing.png", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/assets/", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell/logo.PNG", true, 404, "text/plain", notFound, immutable},
        {"designrt://shell:1/assets/logo.PNG", true, 404, "text/plain", notFound, immutable},
    };
    for (const Case& c : cases) {
        const Runtime::Response answer =
            runtime.response(QUrl(QString::fromUtf8(c.url)), c.withRoot ? std::optional(root) : std::nullopt);
        EXPECT_EQ(answer.status, c.status) << c.url;
        EXPECT_EQ(answer.mimeType, QLatin1String(c.mime)) << c.url;
        EXPECT_EQ(answer.data, c.body) << c.url;
        EXPECT_EQ(answer.cacheControl, c.cache) << c.url;
    }
    EXPECT_EQ(Runtime::Response().data.size(), 9);
}

TEST_F(DesignRuntimeResourcesTest, ABrokenOrMissingRuntimeIsAbsentAndAnswersNotFound)
{
    const QByteArray withoutHtmlToImage = QByteArray(runtimeManifestText).replace("\"htmlToImage\"", "\"other\"");
    const QByteArray badBytes = QByteArray(runtimeManifestText).replace("\"bytes\": 5", "\"bytes\": \"5\"");
    for (const QByteArray& text : {withoutHtmlToImage, badBytes, QByteArrayLiteral("{not json"), QByteArrayLiteral("[]")}) {
        writeRuntimeFile(runtimeDir + QStringLiteral("/manifest.json"), text);
        const Runtime::Runtime broken = Runtime::Runtime::load(runtimeDir);
        EXPECT_FALSE(broken.manifest) << text.constData();
        EXPECT_EQ(broken.version(), QStringLiteral("missing"));
        EXPECT_EQ(broken.response(QUrl(QStringLiteral("designrt://runtime/babel.js")), root).status, 404);
        // Assets do not depend on the runtime.
        EXPECT_EQ(broken.response(QUrl(QStringLiteral("designrt://shell/assets/logo.PNG")), root).status, 200);
    }
    const Runtime::Runtime none = Runtime::Runtime::load(std::nullopt);
    EXPECT_FALSE(none.manifest);
    EXPECT_EQ(none.url(Runtime::Script::babel), QStringLiteral("designrt://runtime/babel"));
    EXPECT_TRUE(none.exports(QStringLiteral("motion/react")).isEmpty());
    // The test program has no resource folder beside it.
    EXPECT_EQ(Runtime::version(), QStringLiteral("missing"));
}

// What the build installs beside the program: every script as its manifest
// describes it, and the globals' modules listed.
TEST(DesignRuntimeInstalled, ScriptsMatchTheirManifest)
{
    const std::optional<QString> dir = DesignResources::directory(
        QStringLiteral("DesignRuntime"), DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti")));
    if (!dir)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    const Runtime::Runtime installed = Runtime::Runtime::load(dir);
    ASSERT_TRUE(installed.manifest);
    EXPECT_FALSE(installed.version().isEmpty());
    for (const Runtime::Manifest::Entry& entry : installed.manifest->scripts) {
        QFile file(*dir + QLatin1Char('/') + entry.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(entry.file);
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.size(), entry.bytes) << qPrintable(entry.file);
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), entry.sha256)
            << qPrintable(entry.file);
        EXPECT_FALSE(entry.packages.isEmpty()) << qPrintable(entry.file);
    }
    for (const Runtime::Script script : Runtime::allScripts)
        EXPECT_EQ(installed.response(QUrl(installed.url(script)), std::nullopt).status, 200) << qPrintable(Runtime::name(script));
    EXPECT_TRUE(installed.exports(QStringLiteral("motion/react")).contains(QStringLiteral("MotionConfig")));
    EXPECT_TRUE(installed.exports(QStringLiteral("react")).contains(QStringLiteral("useState")));
    EXPECT_EQ(installed.manifest->scripts.value(QStringLiteral("reactMotion")).packages.value(QStringLiteral("react")),
              QStringLiteral("19.3.1"));
}

} // namespace
