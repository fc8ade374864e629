// A design's theme: theme.json over the defaults, and the texts a preview page is built from.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTheme.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Reads theme.json from a temporary design root and checks both the merged values and the texts
// made from them: CSS variables, font links, font faces and the Tailwind script. A test writes its
// input with put or withTheme, and DesignTheme::read then takes the whole theme from that root.
// Font files have to be written before the read, because a face carries their bytes and not their
// path.
class DesignThemeFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    void put(const QString& path, const QByteArray& bytes) { DesignFiles(root).write(bytes, path); }
    // The text is written without being checked, so malformed JSON reaches the reader too. Each
    // call replaces the one before.
    DesignTheme withTheme(const char* json)
    {
        put(QStringLiteral("theme.json"), json);
        return DesignTheme::read(root);
    }
};

TEST_F(DesignThemeFile, WithoutAFileTheDefaultsStandAndTheirCssIsComplete)
{
    const DesignTheme theme = DesignTheme::read(root);
    EXPECT_EQ(theme, DesignTheme::defaults());
    const QString css = theme.cssVariables();
    // The order of the variables is fixed: colours come first, sorted by name and then by step as
    // text, and the surface comes last.
    EXPECT_TRUE(css.startsWith(QStringLiteral(":root{--color-accent-100:#ccfbf1;--color-accent-200:#99f6e4;"))) << css.left(80).toStdString();
    EXPECT_TRUE(css.endsWith(QStringLiteral("--font-sans:Inter,ui-sans-serif,system-ui,-apple-system,Segoe UI,Roboto,"
                                            "Helvetica Neue,Arial,sans-serif;--surface:#ffffff;}")));
    // "50" sorts after "400", and the ten-step scales have no 950.
    EXPECT_TRUE(css.contains(QStringLiteral("--color-brand-400:#34d399;--color-brand-50:#ecfdf5;--color-brand-500:")));
    EXPECT_TRUE(css.contains(QStringLiteral("--color-brand-950:#022c22;")));
    EXPECT_FALSE(css.contains(QStringLiteral("--color-warning-950")));
    EXPECT_EQ(theme.fontCSS(), QStringLiteral("Inter,ui-sans-serif,system-ui,-apple-system,Segoe UI,Roboto,Helvetica Neue,Arial,sans-serif"));
    // The links to the two font hosts stand before the stylesheet, so the connections can open
    // early. The font file host needs crossorigin because browsers fetch fonts in CORS mode and
    // would not reuse a plain connection.
    EXPECT_EQ(theme.fontLinks(),
              QStringLiteral("<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\"/><link rel=\"preconnect\" "
                             "href=\"https://fonts.gstatic.com\" crossorigin/><link "
                             "href=\"https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700;800&display=swap\" "
                             "rel=\"stylesheet\"/>"));
    // The default font comes from the stylesheet link, so there is no face to declare.
    EXPECT_EQ(theme.fontFacesCSS(), QString());
}

TEST_F(DesignThemeFile, KeysMergeOverTheDefaultsAndAWronglyTypedKeyIsIgnoredWhole)
{
    struct Case {
        const char* json;
        std::function<void(const DesignTheme&)> check;
    };
    const DesignTheme& base = DesignTheme::defaults();
    // Inside colors or radius one value of the wrong type discards that whole key: the number
    // under bad also costs the valid brand scale, and the number under field costs the valid card
    // radius. A document that is no object, or that breaks off, leaves the defaults. A googleHref
    // may be a single string as well as a list.
    const std::vector<Case> cases {
        {R"({"colors":{"brand":{"500":"#123456"},"new":{"1":"red"}}})",
         [&](const DesignTheme& t) {
             // Merging stops at the scale's name. A scale in the file replaces the default one
             // entirely, so brand is left with its 500 step alone.
             EXPECT_EQ(t.colors.at("brand"), (DesignTheme::Scale {{"500", "#123456"}}));
             EXPECT_EQ(t.colors.at("new"), (DesignTheme::Scale {{"1", "red"}}));
             EXPECT_EQ(t.colors.at("ink"), base.colors.at("ink"));
             // Nine default scales plus new; brand was there already.
             EXPECT_EQ(t.colors.size(), 10u);
         }},
        {R"({"colors":{"brand":{"500":"#123456"},"bad":{"1":2}}})",
         [&](const DesignTheme& t) { EXPECT_EQ(t.colors, base.colors); }},
        {R"({"radius":{"card":"2rem","field":3}})", [&](const DesignTheme& t) { EXPECT_EQ(t.radius, base.radius); }},
        {R"({"radius":{"card":"2rem","x":"1px"},"shadow":{"pop":"none"}})",
         [&](const DesignTheme& t) {
             EXPECT_EQ(t.radius.at("card"), "2rem");
             EXPECT_EQ(t.radius.at("x"), "1px");
             // Not in the file, so it shows that radius merges name by name.
             EXPECT_EQ(t.radius.at("pill"), "9999px");
             EXPECT_EQ(t.shadow.at("pop"), "none");
             EXPECT_EQ(t.shadow.size(), 4u);
         }},
        {R"({"font":{"sans":[]}})",
         [&](const DesignTheme& t) {
             // An empty list counts as no font given, otherwise the page would have no family to
             // fall back on.
             EXPECT_EQ(t.fontSans, base.fontSans);
             // These two have no default and stay unset, unlike the sans list.
             EXPECT_FALSE(t.fontDisplay);
             EXPECT_FALSE(t.fontMono);
             EXPECT_EQ(t.googleHrefs, base.googleHrefs);
             EXPECT_TRUE(t.faces.empty());
         }},
        {R"({"font":{"display":["Fraunces"],"googleHref":["https://evil.example/css","https://fonts.googleapis.com/x\"y"]}})",
         [&](const DesignTheme& t) {
             EXPECT_EQ(t.fontDisplay, QStringList {"Fraunces"});
             EXPECT_TRUE(t.cssVariables().contains(QStringLiteral("--font-display:Fraunces;")));
             EXPECT_TRUE(t.tailwindConfigScript().contains(QStringLiteral("\"display\":[\"Fraunces\"]")));
             // Both addresses are refused, the first for its host and the second for a quote that
             // would end the href attribute. With none left the default link stays, and the
             // display font beside them is still taken.
             EXPECT_EQ(t.googleHrefs, base.googleHrefs);
         }},
        {R"({"font":{"googleHref":"https://fonts.googleapis.com/css2?family=Lora"}})",
         [&](const DesignTheme& t) { EXPECT_EQ(t.googleHrefs, QStringList {"https://fonts.googleapis.com/css2?family=Lora"}); }},
        {R"({"surface":"red;}","colors":{"odd name":{"5 0":"x"}}})",
         [&](const DesignTheme& t) {
             // The theme keeps the value as written and the check happens on output. In the CSS
             // this text would close the :root block early, so the variable is left out.
             EXPECT_EQ(t.surface, "red;}");
             EXPECT_FALSE(t.cssVariables().contains(QStringLiteral("--surface")));
             EXPECT_FALSE(t.cssVariables().contains(QStringLiteral("odd")));
             // A name with a blank cannot be part of a CSS variable, but here it is a quoted key
             // and does no harm.
             EXPECT_TRUE(t.tailwindConfigScript().contains(QStringLiteral("\"odd name\":{\"5 0\":\"x\"}")));
         }},
        {R"(["not an object"])", [&](const DesignTheme& t) { EXPECT_EQ(t, base); }},
        {R"({"colors":)", [&](const DesignTheme& t) { EXPECT_EQ(t, base); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Reads afresh from the file just written, so no case sees values from an earlier one.
        c.check(withTheme(c.json));
    }
}

TEST_F(DesignThemeFile, NoThemeTextCanCloseTheTailwindScript)
{
    const DesignTheme theme = withTheme(R"({"radius":{"card":"</script>"}})");
    const QString script = theme.tailwindConfigScript();
    EXPECT_TRUE(script.startsWith(QStringLiteral("<script>tailwind.config = {\"theme\":{\"extend\":{\"borderRadius\":")));
    // An HTML parser ends a script at the first closing tag, even inside a string. Escaped like
    // this the browser finds no tag, while JavaScript still reads the same characters.
    EXPECT_TRUE(script.contains(QStringLiteral("\"card\":\"\\u003c\\/script>\"")));
    // The first closing tag must also be the last, and its length is 9.
    EXPECT_EQ(script.indexOf(QStringLiteral("</script>")), script.size() - 9);
    EXPECT_TRUE(script.endsWith(QStringLiteral(";</script>")));
    // jsonString escapes the slash but leaves the angle bracket alone, so that bracket is escaped
    // by the script builder.
    EXPECT_EQ(DesignTheme::jsonString(QStringLiteral("a/\"b\n<")), QStringLiteral("\"a\\/\\\"b\\n<\""));
}

TEST_F(DesignThemeFile, CustomFacesEmbedTheirFilesFromTheFontsFolderOnly)
{
    // The capitals show that the file type is found regardless of case. The contents are two bytes
    // long to keep the base64 text short: wo gives d28=.
    put(QStringLiteral("fonts/x.WOFF2"), "wo");
    put(QStringLiteral("fonts/b.ttf"), "tt");
    put(QStringLiteral("fonts/c.svg"), "sv");
    // This file does exist, so the entry that climbs to it with two dots is refused for its path
    // and not for a missing file.
    put(QStringLiteral("sub/d.woff"), "wf");
    const DesignTheme theme = withTheme(R"({"font":{"custom":[
        {"family":"Brand","file":"x.WOFF2","weight":"700","style":"it;alic"},
        {"family":"Body","file":"b.ttf"},
        {"family":"Vector","file":"c.svg"},
        {"family":"Nested","file":"../sub/d.woff"},
        {"family":"Slash","file":"sub/d.woff"},
        {"family":"Missing","file":"gone.otf"},
        {"family":"Bad{","file":"b.ttf"}]}})");
    // Refused entries drop out one at a time and leave the others standing. Of the seven, Vector
    // fails on its type, Nested and Slash on their path, Missing on the absent file and Bad{ on
    // its family name. The lines below index the list, so the test stops if the count is wrong.
    ASSERT_EQ(theme.faces.size(), 2u);
    // The style with a semicolon is dropped on its own; the face and its weight survive.
    EXPECT_EQ(theme.faces[0], (DesignTheme::CustomFontFace {"Brand", "data:font/woff2;base64,d28=", "woff2", "700", std::nullopt}));
    EXPECT_EQ(theme.faces[1].dataURL, QStringLiteral("data:font/ttf;base64,dHQ="));
    // CSS calls this format truetype, while the data URL uses the ending ttf.
    EXPECT_EQ(theme.faces[1].format, QStringLiteral("truetype"));
    // An unset weight or style is written as normal, and faces are separated by a newline with
    // none at the end.
    EXPECT_EQ(theme.fontFacesCSS(),
              QStringLiteral("@font-face{font-family:\"Brand\";src:url(\"data:font/woff2;base64,d28=\") format(\"woff2\");"
                             "font-weight:700;font-style:normal;font-display:swap}\n"
                             "@font-face{font-family:\"Body\";src:url(\"data:font/ttf;base64,dHQ=\") format(\"truetype\");"
                             "font-weight:normal;font-style:normal;font-display:swap}"));
}

} // namespace
