/*
 * Checks how the pages document is read from and written to the project's canvas folder, and the
 * fixed table of device widths and labels. The file tests place raw bytes or special files at
 * pagesFile(), call load or save with the fixture's root and host, then compare the document or
 * the bytes and names left on disk. Loading is lenient and gives an empty document where nothing
 * can be read, while saving replaces a good file and sets an unreadable one aside.
 */
#include "core/Brisenta/BrisentaPages.h"

#include "core/Foundation/Json.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"
#include "tests/support/ProjectTraps.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaPagesTest : public CanvasFolderFixture {
protected:
    // The same place that BrisentaPagesDoc::file() names relative to the project. The two are
    // written out separately, so a change of the location has to be made in both.
    QString pagesFile() const { return design() + QStringLiteral("/_design/pages.json"); }
    void putPages(const char* text) { put(pagesFile(), QByteArray(text)); }
};

} // namespace

TEST_F(BrisentaPagesTest, TheFileLiesInTheCanvasFolder)
{
    EXPECT_EQ(BrisentaPagesDoc::file(), QStringLiteral(".mirovanti/design/_design/pages.json"));
}

TEST_F(BrisentaPagesTest, LoadKeepsTheGoodPartsOfAMalformedDocument)
{
    // Pages and assign are judged apart, so one can fail without the other. A page object with a
    // missing or non-text id or name is dropped alone, as "b" and 7 are in the first case, but an
    // element that is no object ("bare") empties the whole list. In assign a single value that is
    // no text, such as the 3 of Menu.tsx, empties the whole map. Pages with the same id are both
    // kept, in file order.
    const struct {
        const char* text;
        std::vector<BrisentaPage> pages;
        QMap<QString, QString> assign;
    } cases[] = {
        { R"({"pages":[{"id":"a","name":"Landing"},{"id":"b"},{"id":7,"name":"X"},{"id":"c","name":"Checkout"}],
              "assign":{"Home.tsx":"a"}})",
            { { "a", "Landing" }, { "c", "Checkout" } }, { { "Home.tsx", "a" } } },
        { R"({"pages":[{"id":"a","name":"Landing"},"bare"],"assign":{"Home.tsx":"a"}})", {}, { { "Home.tsx", "a" } } },
        { R"({"pages":"no","assign":{"Home.tsx":"a","Menu.tsx":3}})", {}, {} },
        { R"({"pages":[{"id":"a","name":"A"},{"id":"a","name":"B"}],"assign":{"x":"a"}})",
            { { "a", "A" }, { "a", "B" } }, { { "x", "a" } } },
        { R"({"assign":{"Home.tsx":"a"},"pages":[{"id":"a","name":"L"}],"assign2":1})", { { "a", "L" } },
            { { "Home.tsx", "a" } } },
    };
    for (const auto& c : cases) {
        putPages(c.text);
        const BrisentaPagesDoc doc = BrisentaPagesDoc::load(root(), host);
        EXPECT_EQ(doc.pages, c.pages) << c.text;
        EXPECT_EQ(doc.assign, c.assign) << c.text;
    }
    putPages(R"({"pages":[{"id":"a","name":"L"}],"assign":{"Home.tsx":1}})");
    EXPECT_EQ(BrisentaPagesDoc::load(root(), host).pages, (std::vector<BrisentaPage> { { "a", "L" } }))
        << "a bad assign keeps the pages";
}

TEST_F(BrisentaPagesTest, ADocumentThatIsMissingOrNotAnObjectIsEmpty)
{
    EXPECT_EQ(BrisentaPagesDoc::load(root(), host), BrisentaPagesDoc());
    // Valid JSON of another kind, broken JSON and an empty file all give the same result as no
    // file, so a caller of load cannot tell these apart by the document alone.
    for (const char* text : { "[1]", "{", "\"x\"", "" }) {
        putPages(text);
        EXPECT_EQ(BrisentaPagesDoc::load(root(), host), BrisentaPagesDoc()) << text;
    }
    // The members are well formed, but the byte 0xff can never occur in UTF-8, so the file as a
    // whole does not count as JSON and even its valid pages member is not used.
    put(pagesFile(), QByteArray("{\"pages\":[], \"x\":\"\xff\"}"));
    EXPECT_EQ(BrisentaPagesDoc::load(root(), host), BrisentaPagesDoc());
}

TEST_F(BrisentaPagesTest, SavingWithoutAFileCreatesTheEmptyDocument)
{
    BrisentaPagesDoc().save(root(), host);
    // Both sides are parsed, so this compares the values and not the layout; the line break is
    // checked separately below.
    EXPECT_EQ(
        Json::parse(bytesOf(pagesFile()).toStdString()), Json::parse(R"({"pages":[],"assign":{},"lastHint":{}})"));
    EXPECT_TRUE(bytesOf(pagesFile()).contains('\n')) << "pretty-printed";
}

TEST_F(BrisentaPagesTest, ADocumentOfTextsComesBackEqualAndUnknownMembersGo)
{
    // The earlier file is a valid object with a member the document does not model. save writes
    // the document alone and does not merge it into what was there, so that member is lost.
    putPages(R"({"pages":[],"unknown":true})");
    BrisentaPagesDoc doc;
    doc.pages = { { "p1", "Landing / Home" }, { "p2", "Grüße \"quoted\"" } };
    doc.assign = { { "Home.tsx", "p1" }, { "Cart.tsx", "p2" } };
    doc.lastHint = { { "k", "v" } };
    doc.save(root(), host);
    EXPECT_EQ(BrisentaPagesDoc::load(root(), host), doc);
    EXPECT_FALSE(bytesOf(pagesFile()).contains("unknown"));
    // A listing of just this name shows that no temporary file stays behind and that a readable
    // file is not set aside when it is replaced.
    EXPECT_EQ(namesIn(design() + QStringLiteral("/_design")), QStringList({ "pages.json" }));
}

TEST_F(BrisentaPagesTest, AFileThatIsNotAJsonObjectIsSetAsideBeforeTheFirstSave)
{
    putPages("{");
    BrisentaPagesDoc doc;
    doc.pages = { { "p1", "Landing" } };
    doc.save(root(), host);
    const QStringList names = namesIn(design() + QStringLiteral("/_design"));
    // The broken file moves to a name of its own with its bytes unchanged, and the new document
    // takes its place. The indexes below rely on pages.json being listed before the longer name
    // that starts with it.
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_EQ(names[0], QStringLiteral("pages.json"));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("pages.json.unreadable-")));
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/_design/") + names[1]), QByteArray("{"));
    EXPECT_EQ(BrisentaPagesDoc::load(root(), host), doc);

    // The file now holds a valid object, so the second save adds no further copy and the count
    // stays at two.
    doc.save(root(), host);
    EXPECT_EQ(namesIn(design() + QStringLiteral("/_design")).size(), 2) << "a good file is simply replaced";
}

// A cloned project's pages file may stand for something else: it reads as missing, nothing is set aside (a
// rename through a linked folder would land outside), and the save after it leaves the outside as it was.
TEST_F(BrisentaPagesTest, APagesFileThatIsNoRegularFileOfTheProjectReadsAsMissingAndNothingOutsideChanges)
{
    QTemporaryDir outside;
    const QByteArray theirs = R"({"pages":[{"id":"t","name":"Theirs"}],"assign":{},"lastHint":{}})";
    for (const Trap trap : { Trap::outsideLink, Trap::linkedFolder, Trap::fifo, Trap::deviceLink }) {
        SCOPED_TRACE(trapName(trap));
        // Each trap starts from nothing. The canvas folder goes first, and with it the link of the
        // round before; removeRecursively deletes a link itself and does not follow it. The
        // outside folder is then rebuilt with the one known file.
        QDir(design()).removeRecursively();
        QDir(outside.path()).removeRecursively();
        QDir().mkpath(outside.path());
        put(outside.path() + QStringLiteral("/pages.json"), theirs);
        const QString folder = design() + QStringLiteral("/_design");
        const QByteArray file = QFile::encodeName(pagesFile());
        if (trap == Trap::linkedFolder) {
            QDir().mkpath(design());
            // Here _design itself is the link, so it must not exist beforehand, and pages.json
            // below it is an ordinary file that just lies outside. Looking at the last part of the
            // path alone would not reveal this trap.
            ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(folder).constData()), 0);
        } else {
            QDir().mkpath(folder);
            // Both the fifo and /dev/zero would hold up a reader that simply opens the file and
            // reads to its end: a fifo without a writer blocks in open, and /dev/zero has no end.
            // The test finishes only if load finds out the kind of file first.
            if (trap == Trap::fifo)
                ASSERT_EQ(::mkfifo(file.constData(), 0600), 0);
            else
                ASSERT_EQ(::symlink(trap == Trap::deviceLink ? "/dev/zero"
                                                             : QFile::encodeName(outside.path() + "/pages.json").constData(),
                              file.constData()),
                    0);
        }
        // Taken after the trap is set and before load, so the comparison at the end covers both
        // the load and the save.
        const QMap<QString, QByteArray> before = filesBelow(outside.path());

        QString keptAs;
        EXPECT_EQ(BrisentaPagesDoc::load(root(), host, &keptAs), BrisentaPagesDoc());
        EXPECT_TRUE(keptAs.isEmpty()) << keptAs.toStdString();
        // For outsideLink and deviceLink the link is pages.json, for linkedFolder it is _design.
        // The fifo is no link and is let through by its own clause.
        EXPECT_TRUE(QFileInfo(pagesFile()).isSymLink() || QFileInfo(folder).isSymLink() || trap == Trap::fifo)
            << "left in place";
        BrisentaPagesDoc mine;
        mine.pages = { { "m", "Mine" } };
        mine.save(root(), host);
        EXPECT_EQ(filesBelow(outside.path()), before);
    }
}

TEST_F(BrisentaPagesTest, DevicesHaveTheirWidthsAndOnlyExactRawValues)
{
    const struct {
        BrisentaDevice device;
        const char* raw;
        int width;
        const char* symbol;
        const char* tooltip;
    } cases[] = {
        { BrisentaDevice::desktop, "desktop", 1200, "display", "Desktop" },
        { BrisentaDevice::tablet, "tablet", 768, "ipad", "Tablet" },
        { BrisentaDevice::phone, "phone", 390, "iphone", "Phone" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.device), QString::fromLatin1(c.raw));
        EXPECT_EQ(enumFromString<BrisentaDevice>(QString::fromLatin1(c.raw)), c.device);
        EXPECT_EQ(BrisentaDevices::width(c.device), c.width);
        EXPECT_EQ(BrisentaDevices::symbol(c.device), QString::fromLatin1(c.symbol));
        EXPECT_EQ(BrisentaDevices::tooltip(c.device), QString::fromLatin1(c.tooltip));
    }
    EXPECT_EQ(allCases<BrisentaDevice>(),
        (std::vector<BrisentaDevice> { BrisentaDevice::desktop, BrisentaDevice::tablet, BrisentaDevice::phone }));
    // Matching is by exact case and whole word, and the empty text is no device either; each gives
    // nullopt and not a default device.
    for (const char* other : { "Phone", "mobile", "DESKTOP", "" })
        EXPECT_EQ(enumFromString<BrisentaDevice>(QString::fromLatin1(other)), std::nullopt) << other;
}
