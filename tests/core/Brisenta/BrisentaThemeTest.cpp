/*
 * Checks how a theme is read from a design folder and what text it then yields: the Tailwind
 * configuration, the font links and the @font-face rules. A test first writes tokens.json and font
 * files below the folder's _design directory, then calls read(), then compares the result either
 * with the default theme plus a few edits or with exact text. Token files are expected to be laid
 * over the defaults, and a malformed part falls back to them without an error.
 */
#include "core/Brisenta/BrisentaTheme.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include "tests/core/Brisenta/CanvasFolderFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaThemeTest : public CanvasFolderFixture {
protected:
    // Replaces the file on each call, as put() truncates, so one test can try several token sets
    // in turn.
    void putTokens(const QByteArray& text) { put(design() + QStringLiteral("/_design/tokens.json"), text); }
    void putFont(const QString& name, const QByteArray& bytes)
    {
        put(design() + QStringLiteral("/_design/fonts/") + name, bytes);
    }
    // Builds a new HostFiles over the temporary root each time. The tests rely on the result
    // showing the files as they are at the moment of the call, so the files have to be put first.
    BrisentaTheme read() const
    {
        HostFiles files(LocalHost::shared(), root());
        return BrisentaTheme::read(design(), files);
    }
};

// Tailwind's own palettes of the default theme, keys sorted, "/" escaped.
const char* const defaultTailwindScript
    = R"tw(<script>tailwind.config = {"theme":{"extend":{"borderRadius":{"btn":"0.625rem","card":"1rem","field":"0.625rem",)tw"
      R"tw("pill":"9999px"},"boxShadow":{"card":"0 1px 2px 0 rgb(15 23 42 \/ 0.04), 0 1px 3px 0 rgb(15 23 42 \/ 0.08)",)tw"
      R"tw("float":"0 24px 60px -20px rgb(15 23 42 \/ 0.35)","pop":"0 10px 30px -10px rgb(15 23 42 \/ 0.25)","xs":"0 1px 2px 0 rgb(15 23 42 \/ 0.05)"},)tw"
      R"tw("colors":{"accent":{"100":"#ccfbf1","200":"#99f6e4","300":"#5eead4","400":"#2dd4bf","50":"#f0fdfa","500":"#14b8a6",)tw"
      R"tw("600":"#0d9488","700":"#0f766e","800":"#115e59","900":"#134e4a","950":"#042f2e"},"brand":{"100":"#d1fae5",)tw"
      R"tw("200":"#a7f3d0","300":"#6ee7b7","400":"#34d399","50":"#ecfdf5","500":"#10b981","600":"#059669","700":"#047857",)tw"
      R"tw("800":"#065f46","900":"#064e3b","950":"#022c22"},"danger":{"100":"#ffe4e6","200":"#fecdd3","300":"#fda4af",)tw"
      R"tw("400":"#fb7185","50":"#fff1f2","500":"#f43f5e","600":"#e11d48","700":"#be123c","800":"#9f1239","900":"#881337"},)tw"
      R"tw("flame":{"100":"#ffedd5","200":"#fed7aa","300":"#fdba74","400":"#fb923c","50":"#fff7ed","500":"#f97316",)tw"
      R"tw("600":"#ea580c","700":"#c2410c","800":"#9a3412","900":"#7c2d12"},"info":{"100":"#e0f2fe","200":"#bae6fd",)tw"
      R"tw("300":"#7dd3fc","400":"#38bdf8","50":"#f0f9ff","500":"#0ea5e9","600":"#0284c7","700":"#0369a1","800":"#075985",)tw"
      R"tw("900":"#0c4a6e"},"ink":{"100":"#f1f5f9","200":"#e2e8f0","300":"#cbd5e1","400":"#94a3b8","50":"#f8fafc",)tw"
      R"tw("500":"#64748b","600":"#475569","700":"#334155","800":"#1e293b","900":"#0f172a","950":"#020617"},"iris":{"100":"#ede9fe",)tw"
      R"tw("200":"#ddd6fe","300":"#c4b5fd","400":"#a78bfa","50":"#f5f3ff","500":"#8b5cf6","600":"#7c3aed","700":"#6d28d9",)tw"
      R"tw("800":"#5b21b6","900":"#4c1d95"},"success":{"100":"#d1fae5","200":"#a7f3d0","300":"#6ee7b7","400":"#34d399",)tw"
      R"tw("50":"#ecfdf5","500":"#10b981","600":"#059669","700":"#047857","800":"#065f46","900":"#064e3b","950":"#022c22"},)tw"
      R"tw("warning":{"100":"#fef3c7","200":"#fde68a","300":"#fcd34d","400":"#fbbf24","50":"#fffbeb","500":"#f59e0b",)tw"
      R"tw("600":"#d97706","700":"#b45309","800":"#92400e","900":"#78350f"}},"fontFamily":{"sans":["Inter","ui-sans-serif",)tw"
      R"tw("system-ui","-apple-system","Segoe UI","Roboto","Helvetica Neue","Arial","sans-serif"]}}}};</script>)tw";

} // namespace

TEST_F(BrisentaThemeTest, WithoutTokensTheDefaultThemeIsRead)
{
    const BrisentaTheme theme = read();
    EXPECT_EQ(theme, BrisentaTheme::defaultTheme());
    EXPECT_EQ(theme.colors.value("brand").value("500"), QStringLiteral("#10b981"));
    EXPECT_EQ(theme.colors.value("ink").value("900"), QStringLiteral("#0f172a"));
    EXPECT_EQ(theme.colors.value("flame").value("600"), QStringLiteral("#ea580c"));
    // Not all palettes have the same steps: brand, accent, ink and success reach 950, while
    // warning stops at 900.
    EXPECT_FALSE(theme.colors.value("warning").contains("950"));
    EXPECT_EQ(theme.surface, QStringLiteral("#ffffff"));
    EXPECT_EQ(theme.googleHrefs,
        QStringList({ "https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700;800&display=swap" }));
    // The order is fixed: two preconnect hints, then the stylesheet link. The ampersands in its
    // address are expected unescaped.
    EXPECT_EQ(theme.fontLinks(),
        QStringLiteral(
            "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\"/>"
            "<link rel=\"preconnect\" href=\"https://fonts.gstatic.com\" crossorigin/>"
            "<link href=\"https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700;800&display=swap\" "
            "rel=\"stylesheet\"/>"));
    EXPECT_EQ(theme.fontFacesCSS(), QString());
}

TEST_F(BrisentaThemeTest, TheDefaultTailwindConfigurationIsPinnedByteForByte)
{
    // The text comparison also pins the key order. Keys sort as strings, which puts "50" between
    // "400" and "500". A change to a default colour, radius, shadow or font therefore needs the
    // same change in the constant above.
    EXPECT_EQ(BrisentaTheme::defaultTheme().tailwindConfigScript().toStdString(), std::string(defaultTailwindScript));
}

TEST_F(BrisentaThemeTest, TokensMergeOverTheDefaultsAndAWrongShapeKeepsThem)
{
    const BrisentaTheme& base = BrisentaTheme::defaultTheme();
    const struct {
        // One wrong value discards its whole group, not just its own entry: a numeric ink step
        // leaves the valid brand palette beside it unused, and "huge":3 also keeps card at its
        // default instead of 2rem.
        const char* tokens;
        std::function<void(BrisentaTheme&)> expected;
    } cases[] = {
        { "[1]", [](BrisentaTheme&) {} },
        { "not json", [](BrisentaTheme&) {} },
        { R"({"colors":{"brand":{"500":"#000"}}})",
            [](BrisentaTheme& t) {
                // A palette that is given replaces the default one as a whole, so brand is left
                // with the single step 500 while the other palettes stay.
                t.colors["brand"] = { { "500", "#000" } };
            } },
        { R"({"colors":{"brand":{"500":"#000"},"ink":{"500":5}}})", [](BrisentaTheme&) {} },
        { R"({"colors":{"new":{"1":"red"}},"surface":"#fafafa"})",
            [](BrisentaTheme& t) {
                // An unknown palette name is added, and its value may be any string: "red" is
                // taken without being a hex colour.
                t.colors["new"] = { { "1", "red" } };
                t.surface = "#fafafa";
            } },
        { R"({"radius":{"card":"2rem","huge":"3rem"},"shadow":{"xs":"none"}})",
            [](BrisentaTheme& t) {
                // Radii and shadows merge key by key, unlike the steps within a palette: card is
                // overwritten, huge is added and the remaining defaults stay.
                t.radius["card"] = "2rem";
                t.radius["huge"] = "3rem";
                t.shadow["xs"] = "none";
            } },
        { R"({"radius":{"card":"2rem","huge":3},"surface":4})", [](BrisentaTheme&) {} },
        { R"({"font":{"sans":[]}})", [](BrisentaTheme&) {} },
        { R"({"font":{"sans":["Geist"],"display":[],"mono":["Mono"]}})",
            [](BrisentaTheme& t) {
                // The display list may be empty and is kept that way, whereas an empty sans list,
                // as in the row before, leaves the default stack in place.
                t.fontSans = { "Geist" };
                t.fontDisplay = QStringList();
                t.fontMono = QStringList({ "Mono" });
            } },
        { R"({"font":{"googleHref":"https://example.com/css2?family=X"}})", [](BrisentaTheme&) {} },
        { R"({"font":{"googleHref":"https://fonts.googleapis.com.evil.com/x"}})", [](BrisentaTheme&) {} },
        { R"({"font":{"googleHref":["https://example.com/a","https://fonts.googleapis.com/css2?family=Lora"]}})",
            [](BrisentaTheme& t) { t.googleHrefs = { "https://fonts.googleapis.com/css2?family=Lora" }; } },
        { R"({"font":"Inter"})", [](BrisentaTheme&) {} },
    };
    // The googleHref rows expect the host to match in full, so one that merely begins with the
    // Google Fonts name is dropped. A list is filtered entry by entry, and if nothing remains the
    // default link stays.
    for (const auto& c : cases) {
        putTokens(c.tokens);
        // A fresh copy for each row keeps the edits of one case out of the next and leaves the
        // shared default untouched.
        BrisentaTheme expected = base;
        c.expected(expected);
        EXPECT_EQ(read(), expected) << c.tokens;
    }
}

TEST_F(BrisentaThemeTest, CustomFacesComeFromTheFontsFolder)
{
    putFont("A.woff2", "woff2-bytes");
    // The upper-case suffix shows that the font type is found regardless of case; this file is
    // expected as data:font/ttf with the format truetype.
    putFont("X.TTF", "ttf-bytes");
    putFont("logo.svg", "<svg/>");
    // This file really exists, so the "../b.ttf" entry below must be refused for its path and not
    // merely because nothing is found there.
    put(design() + QStringLiteral("/_design/b.ttf"), "outside the fonts folder");
    // Two of the seven entries survive, Alpha and Ex. The others drop out one by one for a path
    // that leaves the folder, a slash in the name, a missing file, a suffix that is no font type,
    // and a missing family.
    putTokens(R"({"font":{"custom":[
        {"family":"Alpha","file":"A.woff2","weight":"600","style":"italic"},
        {"family":"Sub","file":"../b.ttf"},
        {"family":"Slash","file":"a/b.ttf"},
        {"family":"Gone","file":"missing.woff"},
        {"family":"Logo","file":"logo.svg"},
        {"file":"A.woff2"},
        {"family":"Ex","file":"X.TTF","weight":700,"style":1}
    ]}})");
    const BrisentaTheme theme = read();
    ASSERT_EQ(theme.faces.size(), 2u);
    EXPECT_EQ(theme.faces[0],
        (BrisentaTheme::CustomFontFace { "Alpha", "data:font/woff2;base64," + QByteArray("woff2-bytes").toBase64(),
            "woff2", QStringLiteral("600"), QStringLiteral("italic") }));
    // A weight or style that is not a string is dropped without losing the face: the number 700
    // becomes an empty optional.
    EXPECT_EQ(theme.faces[1],
        (BrisentaTheme::CustomFontFace { "Ex", "data:font/ttf;base64," + QByteArray("ttf-bytes").toBase64(), "truetype",
            std::nullopt, std::nullopt }));
    // Missing weight and style are written as normal here, and the rules are joined by a newline
    // with none after the last.
    EXPECT_EQ(theme.fontFacesCSS(),
        QStringLiteral("@font-face{font-family:\"Alpha\";src:url(\"data:font/woff2;base64,")
            + QByteArray("woff2-bytes").toBase64()
            + QStringLiteral("\") format(\"woff2\");font-weight:600;font-style:italic;font-display:swap}\n"
                             "@font-face{font-family:\"Ex\";src:url(\"data:font/ttf;base64,")
            + QByteArray("ttf-bytes").toBase64()
            + QStringLiteral("\") format(\"truetype\");font-weight:normal;font-style:normal;font-display:swap}"));

    putTokens(R"({"font":{"sans":["Geist"]}})");
    EXPECT_TRUE(read().faces.empty()) << "a font object without custom faces has none";
}

TEST_F(BrisentaThemeTest, TheTailwindFontFamiliesLeaveOutEmptyStacks)
{
    // The empty display stack gets no key at all, since "fontFamily" is expected to hold mono and
    // sans alone, in sorted order. The slash in A/B comes out as \/, as elsewhere in the script.
    putTokens(R"({"font":{"sans":["A/B"],"display":[],"mono":["M"]}})");
    const QString script = read().tailwindConfigScript();
    EXPECT_TRUE(script.contains(QStringLiteral("\"fontFamily\":{\"mono\":[\"M\"],\"sans\":[\"A\\/B\"]}")))
        << script.toStdString();
}

TEST_F(BrisentaThemeTest, JsonStringQuotesAndEscapesTheText)
{
    // Quote, backslash, slash and newline are each escaped, while letters outside ASCII stay as
    // they are. A null string gives a pair of quotes, so the result is a JSON string in that case
    // too.
    EXPECT_EQ(BrisentaTheme::jsonString(QStringLiteral("a\"b\\c/d\ne")), QStringLiteral("\"a\\\"b\\\\c\\/d\\ne\""));
    EXPECT_EQ(BrisentaTheme::jsonString(QStringLiteral("Grüße")), QStringLiteral("\"Grüße\""));
    EXPECT_EQ(BrisentaTheme::jsonString(QString()), QStringLiteral("\"\""));
}
