/*
 * Checks that requests for Google Fonts stylesheets can be answered from a local folder of Inter
 * faces. localStylesheet turns a Google address into a designrt one, and response turns that into
 * CSS whose rules point at designrt font addresses, which response also serves. The fixture fills
 * a temporary folder with four named files, and the expected rules follow from which weights and
 * styles exist there.
 */
#include "core/Design/DesignPreviewFonts.h"

#include "core/Design/DesignRuntimeResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

struct DesignPreviewFontsTest : ::testing::Test {
    QTemporaryDir folder;
    QString faces = QDir(folder.path()).canonicalPath();

    void SetUp() override
    {
        // The set has gaps on purpose for the cases below: upright 400 and 600, italic 400 and
        // 700, but no upright 700 and nothing at 500.
        for (const char* name : {"Inter-Regular.otf", "Inter-SemiBold.otf", "Inter-BoldItalic.otf", "Inter-Italic.otf"}) {
            QFile face(faces + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(face.open(QIODevice::WriteOnly));
            // Each file holds its own name, so a test can tell from the data which face was
            // served.
            face.write(QByteArray("face ") + name);
        }
    }
    // Takes the same two steps as a page load, first mapping the address and then asking for the
    // answer, so a case fails if either half misreads the query.
    QString stylesheet(const QString& google)
    {
        const std::optional<QUrl> local = DesignPreviewFonts::localStylesheet(QUrl(google));
        EXPECT_TRUE(local) << google.toStdString();
        const auto answer = DesignPreviewFonts::response(local.value_or(QUrl()), faces);
        EXPECT_TRUE(answer && answer->status == 200);
        EXPECT_EQ(answer->mimeType, QStringLiteral("text/css"));
        return answer ? QString::fromUtf8(answer->data) : QString();
    }
};

// Gives the exact text of one rule, without spaces or a final line feed, since the stylesheets are
// compared as whole strings.
QString faceRule(const char* style, int weight, const char* file)
{
    return QStringLiteral("@font-face{font-family:\"Inter\";font-style:%1;font-weight:%2;font-display:swap;"
                          "src:url(\"designrt://shell/fonts/%3\") format(\"opentype\")}")
        .arg(QString::fromLatin1(style))
        .arg(weight)
        .arg(QString::fromLatin1(file));
}

} // namespace

TEST_F(DesignPreviewFontsTest, AStylesheetIsAnsweredWithTheShippedFacesOfTheWeightsItNames)
{
    // A requested weight without a file gets no rule rather than a near one: 400, 500, 600 and 700
    // yield just 400 and 600. In the ital,wght pairs 1 means italic, and the older form marks it
    // with an "i", as in 700i. The range 550..650 takes in 600, and a family without weights means
    // 400.
    const struct {
        const char* google;
        QStringList rules;
    } cases[] = {
        {"https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap",
         {faceRule("normal", 400, "Inter-Regular.otf"), faceRule("normal", 600, "Inter-SemiBold.otf")}},
        {"https://fonts.googleapis.com/css2?family=Inter:ital,wght@0,400;1,400;1,700",
         {faceRule("normal", 400, "Inter-Regular.otf"), faceRule("italic", 400, "Inter-Italic.otf"),
          faceRule("italic", 700, "Inter-BoldItalic.otf")}},
        {"https://fonts.googleapis.com/css2?family=Inter:wght@550..650", {faceRule("normal", 600, "Inter-SemiBold.otf")}},
        {"https://fonts.googleapis.com/css2?family=Inter", {faceRule("normal", 400, "Inter-Regular.otf")}},
        // A family that is not shipped falls back to the system face.
        {"https://fonts.googleapis.com/css2?family=Playfair+Display:wght@400&family=Inter:wght@600",
         {faceRule("normal", 600, "Inter-SemiBold.otf")}},
        {"https://fonts.googleapis.com/css?family=Roboto:400|Inter:400,700i",
         {faceRule("normal", 400, "Inter-Regular.otf"), faceRule("italic", 700, "Inter-BoldItalic.otf")}},
    };
    // Rules are joined by single line feeds, so a dropped weight or family must not leave an empty
    // line behind.
    for (const auto& each : cases)
        EXPECT_EQ(stylesheet(QString::fromLatin1(each.google)), each.rules.join(u'\n')) << each.google;
}

TEST_F(DesignPreviewFontsTest, OnlyGoogleFontsAddressesAreTakenAndOnlyShippedFacesAnswered)
{
    // Host and path must both fit: the first address has the right path on another host, the
    // second the right host with another path.
    EXPECT_FALSE(DesignPreviewFonts::localStylesheet(QUrl(QStringLiteral("https://example.com/css2?family=Inter"))));
    EXPECT_FALSE(DesignPreviewFonts::localStylesheet(QUrl(QStringLiteral("https://fonts.googleapis.com/icon?family=X"))));
    EXPECT_TRUE(DesignPreviewFonts::isFontFile(QUrl(QStringLiteral("https://fonts.gstatic.com/s/inter/v1/a.woff2"))));
    EXPECT_FALSE(DesignPreviewFonts::isFontFile(QUrl(QStringLiteral("https://fonts.googleapis.com/css2"))));

    const auto face = DesignPreviewFonts::response(QUrl(QStringLiteral("designrt://shell/fonts/Inter-Regular.otf")), faces);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->status, 200);
    EXPECT_EQ(face->data, QByteArray("face Inter-Regular.otf"));
    // These addresses lie under shell/fonts/, so they get an answer with status 404 instead of
    // none. The second would leave the folder once %2F is read as a slash.
    for (const char* refused : {"designrt://shell/fonts/Inter-Black.otf", "designrt://shell/fonts/..%2Fsecret.otf",
                                "designrt://shell/fonts/notes.txt"}) {
        const auto answer = DesignPreviewFonts::response(QUrl(QString::fromLatin1(refused)), faces);
        ASSERT_TRUE(answer) << refused;
        EXPECT_EQ(answer->status, 404) << refused;
    }
    // Outside shell/fonts/ there is no answer at all, which lets a caller tell an address meant
    // for another handler from a face that was not found.
    EXPECT_FALSE(DesignPreviewFonts::response(QUrl(QStringLiteral("designrt://shell/assets/a.png")), faces));
    EXPECT_FALSE(DesignPreviewFonts::response(QUrl(QStringLiteral("designrt://runtime/fonts/Inter-Regular.otf")), faces));
    // Without shipped faces a stylesheet is answered empty, and the page keeps the system face.
    const auto none = DesignPreviewFonts::response(QUrl(QStringLiteral("designrt://shell/fonts/css2?family=Inter")), std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 200);
    EXPECT_TRUE(none->data.isEmpty());
}
