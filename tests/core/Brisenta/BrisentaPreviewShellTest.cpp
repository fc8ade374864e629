/*
 * Checks the HTML page that BrisentaPreviewShell builds around an artboard's code, the design
 * library and a theme. One test compares a whole page with a stored fixture; the others look for
 * exact fragments, so spacing and line breaks in the generated text are part of what they fix. The
 * helper page() makes every one of these documents, and the code and library texts at the top are
 * shared and never changed. The main concern is that embedded text stays inside its script or
 * style element.
 */
#include "core/Brisenta/BrisentaPreviewShell.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString goldenPath = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/canvas/preview-shell.html");
// Part of the golden page, as is libraryCode: changing either text, even its final line break,
// means the fixture has to change too.
const QString homeCode = QStringLiteral("import { Button } from \"./design-system\";\n"
                                        "export default function Home() { return <Button>Hi</Button>; }\n");
const QString libraryCode = QStringLiteral("export function Button({children}) { return <b>{children}</b>; }\n");

// Puts the theme last so that it can default, whereas html takes it third; the arguments are
// reordered here.
QString page(const QString& code, int refreshKey, bool building, const std::optional<QString>& library,
             bool transparent, const BrisentaTheme& theme = BrisentaTheme::defaultTheme())
{
    return BrisentaPreviewShell::html(code, refreshKey, theme, building, library, transparent);
}

QStringList lines(const QString& text) { return text.split(QLatin1Char('\n')); }

// The capture page of the default theme, byte for byte; the fixture is the
// page as first reviewed in a live web engine.
TEST(BrisentaPreviewShellTest, CapturePageOfTheDefaultThemeIsTheGoldenPage)
{
    const QString actual = page(homeCode, 0, false, libraryCode, false);
    QFile golden(goldenPath);
    // A fixture that cannot be opened counts as empty, so the test then fails by showing the whole
    // page and does not pass unnoticed.
    const QByteArray expected = golden.open(QIODevice::ReadOnly) ? golden.readAll() : QByteArray();
    if (actual.toUtf8() != expected) {
        // Left beside the build for a reviewer to compare with the fixture.
        QFile written(QStringLiteral(MIROVANTI_BINARY_DIR "/preview-shell.actual.html"));
        if (written.open(QIODevice::WriteOnly))
            written.write(actual.toUtf8());
    }
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}

TEST(BrisentaPreviewShellTest, ScriptEndsInEmbeddedTextsArriveEscaped)
{
    // The end tag is placed in the three inputs a project supplies: the code, the library and a
    // font's family name. The HTML parser ends a script at the first literal end tag, even within
    // a JavaScript string, and the rest would become markup.
    const QString code = QStringLiteral("export default () => <div>{\"</script><script>alert(1)</script>\"}</div>;");
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    theme.faces.push_back({QStringLiteral("Brand</style>"), QStringLiteral("data:font/woff2;base64,AA=="),
                           QStringLiteral("woff2"), std::nullopt, std::nullopt});
    const QString html = page(code, 0, false, QStringLiteral("export const X = '</script>';"), false, theme);
    // Six script elements in the head, the Tailwind configuration and the page script close; nothing else.
    EXPECT_EQ(html.count(QStringLiteral("</script>")), 7);
    EXPECT_TRUE(html.contains(QStringLiteral("\\u003c\\/script>\\u003cscript>alert(1)\\u003c\\/script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("  var LIB=\"export const X = '\\u003c\\/script>';\";\n")));
    // In the style element the family's "/" is escaped, so it cannot end the element either.
    EXPECT_TRUE(html.contains(QStringLiteral("  @font-face{font-family:\"Brand<\\/style>\";")));
    // The font rule appears a second time as a JavaScript string, so it is escaped twice: the CSS
    // already holds <\/style>, whose backslash is doubled and whose slash is escaped again. Once
    // evaluated, the string is the same CSS as in the style element.
    EXPECT_TRUE(html.contains(QStringLiteral("fontEmbedCSS:\"@font-face{font-family:\\\"Brand\\u003c\\\\\\/style>\\\"")));
    // The page script is one element: it opens after the body's three elements and closes the document.
    EXPECT_TRUE(html.endsWith(QStringLiteral("})();\n</script>\n</body>\n</html>\n")));
}

TEST(BrisentaPreviewShellTest, AbsentLibraryIsTheBareWordNull)
{
    // No library and an empty library are different states. QString() is a null string but still
    // fills the optional, so it arrives as "" and not as null.
    EXPECT_TRUE(page(homeCode, 0, false, std::nullopt, false).contains(QStringLiteral("\n  var LIB=null;\n")));
    EXPECT_TRUE(page(homeCode, 0, false, QString(), false).contains(QStringLiteral("\n  var LIB=\"\";\n")));
}

TEST(BrisentaPreviewShellTest, RefreshKeyIsTheFourthLine)
{
    // The key is visible only as this comment, yet it makes the text of two pages differ when code
    // and theme are the same. The size is checked first because mid would quietly return fewer
    // lines.
    const QStringList head = lines(page(homeCode, 7, false, std::nullopt, true));
    ASSERT_GT(head.size(), 4);
    EXPECT_EQ(head.mid(0, 4), (QStringList {"<!doctype html>", "<html>", "<head>", "<!-- refresh:7 -->"}));
}

TEST(BrisentaPreviewShellTest, BackgroundIsTransparentOrTheSurface)
{
    BrisentaTheme theme = BrisentaTheme::defaultTheme();
    theme.surface = QStringLiteral("#fafaf7");
    // The two pages differ in the refresh key, the build flag and transparency. Only transparency
    // may affect the body's background; the surface colour still has to appear wherever something
    // opaque is drawn.
    const QString live = page(homeCode, 1, true, std::nullopt, true, theme);
    const QString shot = page(homeCode, 0, false, std::nullopt, false, theme);
    EXPECT_TRUE(live.contains(QStringLiteral("  html,body{margin:0;background:transparent;color:#0f172a;")));
    EXPECT_TRUE(shot.contains(QStringLiteral("  html,body{margin:0;background:#fafaf7;color:#0f172a;")));
    // The loader and the capture keep the surface either way.
    for (const QString& html : {live, shot}) {
        EXPECT_TRUE(html.contains(QStringLiteral("justify-content:center;background:#fafaf7;z-index:9}")));
        EXPECT_TRUE(html.contains(QStringLiteral("backgroundColor:\"#fafaf7\"")));
    }
    EXPECT_TRUE(live.contains(QStringLiteral("\nvar BUILD=true;\n")));
    EXPECT_TRUE(shot.contains(QStringLiteral("\nvar BUILD=false;\n")));
}

TEST(BrisentaPreviewShellTest, HeadNamesTheFiveScriptsInOrder)
{
    const QString html = page(homeCode, 0, false, std::nullopt, false);
    // Plain script elements run in document order, and the order matters: the react-dom bundle
    // expects the global that the react bundle defines.
    const QStringList expected {
        QStringLiteral("<script src=\"https://cdn.tailwindcss.com\"></script>"),
        QStringLiteral("<script crossorigin src=\"https://unpkg.com/react@18.3.1/umd/react.production.min.js\"></script>"),
        QStringLiteral("<script crossorigin src=\"https://unpkg.com/react-dom@18.3.1/umd/react-dom.production.min.js\"></script>"),
        QStringLiteral("<script crossorigin src=\"https://unpkg.com/@babel/standalone@7.25.6/babel.min.js\"></script>"),
        QStringLiteral("<script crossorigin src=\"https://unpkg.com/html-to-image@1.11.11/dist/html-to-image.js\"></script>"),
    };
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = html.indexOf(QLatin1Char('\n') + line + QLatin1Char('\n'), at);
        ASSERT_GE(found, at) << line.toStdString();
        // Moves just past the line break in front of the match, not past the whole line. The break
        // after this line is also the one before the next, so it must remain in reach of the
        // following search.
        at = found + 1;
    }
    EXPECT_TRUE(html.contains(BrisentaTheme::defaultTheme().tailwindConfigScript() + QLatin1Char('\n')));
}

} // namespace
