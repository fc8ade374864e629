#include "core/Brisenta/BrisentaPages.h"

#include "core/Foundation/Json.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaPagesTest : public CanvasFolderFixture {
protected:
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
        const BrisentaPagesDoc doc = BrisentaPagesDoc::load(root());
        EXPECT_EQ(doc.pages, c.pages) << c.text;
        EXPECT_EQ(doc.assign, c.assign) << c.text;
    }
    putPages(R"({"pages":[{"id":"a","name":"L"}],"assign":{"Home.tsx":1}})");
    EXPECT_EQ(BrisentaPagesDoc::load(root()).pages, (std::vector<BrisentaPage> { { "a", "L" } }))
        << "a bad assign keeps the pages";
}

TEST_F(BrisentaPagesTest, ADocumentThatIsMissingOrNotAnObjectIsEmpty)
{
    EXPECT_EQ(BrisentaPagesDoc::load(root()), BrisentaPagesDoc());
    for (const char* text : { "[1]", "{", "\"x\"", "" }) {
        putPages(text);
        EXPECT_EQ(BrisentaPagesDoc::load(root()), BrisentaPagesDoc()) << text;
    }
    put(pagesFile(), QByteArray("{\"pages\":[], \"x\":\"\xff\"}"));
    EXPECT_EQ(BrisentaPagesDoc::load(root()), BrisentaPagesDoc());
}

TEST_F(BrisentaPagesTest, SavingWithoutAFileCreatesTheEmptyDocument)
{
    BrisentaPagesDoc().save(root(), host);
    EXPECT_EQ(
        Json::parse(bytesOf(pagesFile()).toStdString()), Json::parse(R"({"pages":[],"assign":{},"lastHint":{}})"));
    EXPECT_TRUE(bytesOf(pagesFile()).contains('\n')) << "pretty-printed";
}

TEST_F(BrisentaPagesTest, ADocumentOfTextsComesBackEqualAndUnknownMembersGo)
{
    putPages(R"({"pages":[],"unknown":true})");
    BrisentaPagesDoc doc;
    doc.pages = { { "p1", "Landing / Home" }, { "p2", "Grüße \"quoted\"" } };
    doc.assign = { { "Home.tsx", "p1" }, { "Cart.tsx", "p2" } };
    doc.lastHint = { { "k", "v" } };
    doc.save(root(), host);
    EXPECT_EQ(BrisentaPagesDoc::load(root()), doc);
    EXPECT_FALSE(bytesOf(pagesFile()).contains("unknown"));
    EXPECT_EQ(namesIn(design() + QStringLiteral("/_design")), QStringList({ "pages.json" }));
}

TEST_F(BrisentaPagesTest, AFileThatIsNotAJsonObjectIsSetAsideBeforeTheFirstSave)
{
    putPages("{");
    BrisentaPagesDoc doc;
    doc.pages = { { "p1", "Landing" } };
    doc.save(root(), host);
    const QStringList names = namesIn(design() + QStringLiteral("/_design"));
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_EQ(names[0], QStringLiteral("pages.json"));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("pages.json.unreadable-")));
    EXPECT_EQ(bytesOf(design() + QStringLiteral("/_design/") + names[1]), QByteArray("{"));
    EXPECT_EQ(BrisentaPagesDoc::load(root()), doc);

    doc.save(root(), host);
    EXPECT_EQ(namesIn(design() + QStringLiteral("/_design")).size(), 2) << "a good file is simply replaced";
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
    for (const char* other : { "Phone", "mobile", "DESKTOP", "" })
        EXPECT_EQ(enumFromString<BrisentaDevice>(QString::fromLatin1(other)), std::nullopt) << other;
}
