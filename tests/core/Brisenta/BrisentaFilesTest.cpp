#include "core/Brisenta/BrisentaFiles.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostError.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaFilesTest : public CanvasFolderFixture {
protected:
    // Builds the path without creating the folder, so a test can use its absence as proof that
    // nothing was saved.
    QString shots() const { return design() + QStringLiteral("/_design/.shots"); }
    // Gives an empty string when the call does not throw, so comparing with an expected message
    // then fails. An exception unrelated to BrisentaError passes through to the test.
    QString errorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const BrisentaError& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
};

// The eight-byte PNG signature followed by plain text. That satisfies saveShot, which looks at the
// signature, though no image decoder would accept it.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("IHDR-rest-of-image");

} // namespace

TEST_F(BrisentaFilesTest, RelativePathsStayInsideTheProject)
{
    // A ".." component is refused wherever it stands, even in "a/../b", which would resolve to a
    // place inside the root. An absolute path is refused too.
    for (const char* refused : { "/a", "../a", "a/../b", "a//../b", ".." })
        EXPECT_FALSE(BrisentaFiles::docPath(root(), QString::fromLatin1(refused))) << refused;
    // An accepted path is joined to the root as it is, without being normalised.
    EXPECT_EQ(BrisentaFiles::docPath(root(), QStringLiteral("./a")), root() + QStringLiteral("/./a"));
    // Two dots inside a longer name are not a parent component.
    EXPECT_EQ(BrisentaFiles::docPath(root(), QStringLiteral("a..b/c")), root() + QStringLiteral("/a..b/c"));
    // The tilde is an ordinary folder name here and does not expand to the home directory.
    EXPECT_EQ(BrisentaFiles::docPath(root(), QStringLiteral("~/x")), root() + QStringLiteral("/~/x"));
    // An empty path stands for the root itself.
    EXPECT_EQ(BrisentaFiles::docPath(root(), QString()), root());
}

TEST_F(BrisentaFilesTest, ReadAndDeleteRefuseAPathThatLeavesTheProject)
{
    // The file has to exist: a missing one would make read give nullopt and delete_ do nothing,
    // and neither would show the path check at work.
    put(QFileInfo(root()).path() + QStringLiteral("/outside.txt"), "secret");
    EXPECT_EQ(errorOf([&] { BrisentaFiles::read(root(), QStringLiteral("../outside.txt"), host); }),
        QStringLiteral("invalid relative path"));
    EXPECT_EQ(errorOf([&] { BrisentaFiles::delete_(root(), QStringLiteral("../outside.txt"), host); }),
        QStringLiteral("invalid relative path"));
    EXPECT_TRUE(QFile::exists(QFileInfo(root()).path() + QStringLiteral("/outside.txt")));
    // The file lies beside the project folder, not in it, so the test removes it itself.
    QFile::remove(QFileInfo(root()).path() + QStringLiteral("/outside.txt"));
}

TEST_F(BrisentaFilesTest, ReadGivesTheTextNoneForAMissingFileAndAnErrorForBytesThatAreNotUtf8)
{
    put(design() + QStringLiteral("/Home.tsx"), "export default () => <p>Grüße</p>;");
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so this text has no valid decoding.
    put(design() + QStringLiteral("/Bad.tsx"), "ok \xff\xfe no");
    EXPECT_EQ(BrisentaFiles::read(root(), QStringLiteral(".mirovanti/design/Home.tsx"), host),
        QStringLiteral("export default () => <p>Grüße</p>;"));
    EXPECT_EQ(BrisentaFiles::read(root(), QStringLiteral(".mirovanti/design/Gone.tsx"), host), std::nullopt);
    EXPECT_EQ(errorOf([&] { BrisentaFiles::read(root(), QStringLiteral(".mirovanti/design/Bad.tsx"), host); }),
        QStringLiteral(".mirovanti/design/Bad.tsx is not UTF-8 text."));
    // The failed read must leave the bytes as they were, without replacement characters.
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/Bad.tsx")), QByteArray("ok \xff\xfe no"));
}

TEST_F(BrisentaFilesTest, AFileLargerThanTheLimitIsRefusedUnread)
{
    put(design() + QStringLiteral("/Huge.tsx"), "");
    // One byte past the limit is the smallest size that must be refused. Without the resize the
    // file would be empty and readable, hence the ASSERT.
    ASSERT_TRUE(QFile::resize(design() + QStringLiteral("/Huge.tsx"), BrisentaFiles::readLimit + 1)); // sparse
    // This refusal is a HostError carrying the absolute path, so errorOf, which catches
    // BrisentaError, does not serve here.
    try {
        BrisentaFiles::read(root(), QStringLiteral(".mirovanti/design/Huge.tsx"), host);
        ADD_FAILURE() << "read a file past the limit";
    } catch (const HostError& error) {
        EXPECT_EQ(error.message(), design() + QStringLiteral("/Huge.tsx is larger than 64 MB."));
    }
}

TEST_F(BrisentaFilesTest, DeleteRemovesAnExistingFileAndIgnoresAMissingOne)
{
    put(design() + QStringLiteral("/Home.tsx"), "x");
    BrisentaFiles::delete_(root(), QStringLiteral(".mirovanti/design/Home.tsx"), host);
    EXPECT_FALSE(QFile::exists(design() + QStringLiteral("/Home.tsx")));
    EXPECT_NO_THROW(BrisentaFiles::delete_(root(), QStringLiteral(".mirovanti/design/Home.tsx"), host));
}

TEST_F(BrisentaFilesTest, ListGivesTheArtboardsInCodePointOrder)
{
    EXPECT_TRUE(BrisentaFiles::list(root(), host).isEmpty()) << "no design folder yet";
    // The suffix matches in either case, so C.TSX counts as an artboard while n.md is left out.
    for (const char* name : { "b.tsx", "A.tsx", "C.TSX", "n.md", "design-system.tsx" })
        put(design() + QLatin1Char('/') + QString::fromLatin1(name), "x");
    // Capitals come before small letters by code point: C (67) precedes b (98), where an order
    // that ignores case would give A, b, C.
    EXPECT_EQ(BrisentaFiles::list(root(), host), QStringList({ "A.tsx", "C.TSX", "b.tsx", "design-system.tsx" }));
}

TEST_F(BrisentaFilesTest, ABadShotIsRefusedBeforeAnythingIsWritten)
{
    const QString png = QString::fromLatin1(pngBytes.toBase64());
    // Eight base64 characters are two whole groups, so the line feed is the sole fault in this
    // text and decoding has to be strict to refuse it.
    const QString withLineFeed = png.left(8) + QLatin1Char('\n') + png.mid(8);
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    const QString jpeg = QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11).toBase64());
    // One byte short of the signature, so the check must cope with data shorter than what it
    // compares.
    const QString sevenBytes = QString::fromLatin1(pngBytes.left(7).toBase64());
    // The rows go from the name check to base64 decoding to the signature check. The name of 121
    // letters is one past the longest allowed.
    const struct {
        QString name;
        QString base64;
        QString error;
    } cases[] = {
        { QStringLiteral("a b"), png, QStringLiteral("invalid shot name: a b") },
        { QStringLiteral("a/b"), png, QStringLiteral("invalid shot name: a/b") },
        { QStringLiteral("a..b"), png, QStringLiteral("invalid shot name: a..b") },
        { QStringLiteral("Grüße"), png, QStringLiteral("invalid shot name: Grüße") },
        { QString(121, QLatin1Char('a')), png, QStringLiteral("invalid shot name: ") + QString(121, QLatin1Char('a')) },
        { QStringLiteral("Home"), withLineFeed, QStringLiteral("decode png failed") },
        { QStringLiteral("Home"), QStringLiteral("not base64!"), QStringLiteral("decode png failed") },
        { QStringLiteral("Home"), jpeg, QStringLiteral("not a png") },
        { QStringLiteral("Home"), sevenBytes, QStringLiteral("not a png") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            errorOf([&] { BrisentaFiles::saveShot(design(), c.name, 1200, c.base64, QStringLiteral("h"), host); }),
            c.error);
        // The rows share one folder, so it must still be absent after each of them: checking comes
        // before creating the directory.
        EXPECT_FALSE(QFileInfo::exists(shots())) << c.error.toStdString();
    }
}

TEST_F(BrisentaFilesTest, ShotNamesOfDigitsOfAnyScriptAndSingleDotsAreValid)
{
    EXPECT_TRUE(BrisentaFiles::validShotName(QStringLiteral("Sign-in_v2.final")));
    // U+0663 is an Arabic-Indic digit. Digits of other scripts pass, while letters such as those
    // in Grüße are refused by saveShot.
    EXPECT_TRUE(BrisentaFiles::validShotName(QStringLiteral("page\u0663")));
    // Exactly at the limit of 120 characters.
    EXPECT_TRUE(BrisentaFiles::validShotName(QString(120, QLatin1Char('a'))));
    EXPECT_FALSE(BrisentaFiles::validShotName(QString()));
}

TEST_F(BrisentaFilesTest, ShotsAreStoredWithTheirManifestAndTheExactWidthWins)
{
    const QString png = QString::fromLatin1(pngBytes.toBase64());
    // Two widths of one name are separate shots, each with its own file and its own manifest key.
    BrisentaFiles::saveShot(design(), QStringLiteral("Home"), 1200, png, QStringLiteral("h1"), host);
    BrisentaFiles::saveShot(design(), QStringLiteral("Home"), 390, png, QStringLiteral("h2"), host);
    EXPECT_EQ(namesIn(shots()), QStringList({ "Home@1200.png", "Home@390.png", "manifest.json" }));
    EXPECT_EQ(bytesOf(shots() + QStringLiteral("/Home@390.png")), pngBytes);
    const Json manifest = Json::parse(bytesOf(shots() + QStringLiteral("/manifest.json")).toStdString());
    EXPECT_EQ(manifest, Json::parse(R"({"Home@1200":"h1","Home@390":"h2"})"));

    // Different bytes make the overwrite visible. Saving 1200 again replaces h1 with h3 and must
    // carry over the entry for 390.
    const QByteArray other = pngBytes + "other";
    BrisentaFiles::saveShot(
        design(), QStringLiteral("Home"), 1200, QString::fromLatin1(other.toBase64()), QStringLiteral("h3"), host);
    EXPECT_EQ(bytesOf(shots() + QStringLiteral("/Home@1200.png")), other);
    EXPECT_EQ(BrisentaFiles::shotsManifest(design(), host),
        (QMap<QString, QString> { { "Home@1200", "h3" }, { "Home@390", "h2" } }));

    EXPECT_EQ(
        BrisentaFiles::loadShot(design(), QStringLiteral("Home"), 1200, host), QString::fromLatin1(other.toBase64()));
    // Shots of 1200 and 390 both exist, and the test leaves open which of them answers for 768.
    EXPECT_TRUE(BrisentaFiles::loadShot(design(), QStringLiteral("Home"), 768, host)) << "another width answers";
    EXPECT_TRUE(BrisentaFiles::loadShot(design(), QStringLiteral("Home"), std::nullopt, host));
    // A valid name without a shot gives nullopt, whereas an invalid name throws.
    EXPECT_EQ(BrisentaFiles::loadShot(design(), QStringLiteral("Away"), 1200, host), std::nullopt);
    EXPECT_EQ(errorOf([&] { BrisentaFiles::loadShot(design(), QStringLiteral("../x"), 1200, host); }),
        QStringLiteral("invalid shot name: ../x"));
}

TEST_F(BrisentaFilesTest, AMissingWidthFallsBackToTheShotThereIs)
{
    // No manifest is written here, so loading has to find the shot by its file name alone.
    put(shots() + QStringLiteral("/Home@390.png"), pngBytes);
    put(shots() + QStringLiteral("/Home@390.txt"), "not a shot");
    put(shots() + QStringLiteral("/Menu@768.png"), "menu");
    EXPECT_EQ(
        BrisentaFiles::loadShot(design(), QStringLiteral("Home"), 768, host), QString::fromLatin1(pngBytes.toBase64()));
    EXPECT_EQ(BrisentaFiles::loadShot(design(), QStringLiteral("Home"), std::nullopt, host),
        QString::fromLatin1(pngBytes.toBase64()));
}

TEST_F(BrisentaFilesTest, AShotOfALongerNameNeverAnswersForTheShorterOne)
{
    // Same width and a name beginning with "Home": matching by prefix must include the "@", or
    // this file would answer for Home.
    put(shots() + QStringLiteral("/Homer@1200.png"), pngBytes);
    EXPECT_EQ(BrisentaFiles::loadShot(design(), QStringLiteral("Home"), 1200, host), std::nullopt);
    EXPECT_EQ(BrisentaFiles::loadShot(design(), QStringLiteral("Home"), std::nullopt, host), std::nullopt);
    EXPECT_TRUE(BrisentaFiles::loadShot(design(), QStringLiteral("Homer"), 390, host));
}

TEST_F(BrisentaFilesTest, AManifestOfAnotherShapeReadsAsEmpty)
{
    // One value that is not a string voids the whole map, so even the good entry for Home@1200 is
    // not returned. The others are an array, a cut-off object and an empty file.
    for (const char* text : { R"({"Home@1200":"h","Home@390":5})", "[1]", "{", "" }) {
        put(shots() + QStringLiteral("/manifest.json"), text);
        EXPECT_TRUE(BrisentaFiles::shotsManifest(design(), host).isEmpty()) << text;
    }
    // Saving over such a manifest starts from an empty map: the new entry is written and the old
    // Home@1200 is gone.
    put(shots() + QStringLiteral("/manifest.json"), R"({"Home@1200":"h","Home@390":5})");
    BrisentaFiles::saveShot(
        design(), QStringLiteral("Menu"), 768, QString::fromLatin1(pngBytes.toBase64()), QStringLiteral("m"), host);
    EXPECT_EQ(BrisentaFiles::shotsManifest(design(), host), (QMap<QString, QString> { { "Menu@768", "m" } }));
}
