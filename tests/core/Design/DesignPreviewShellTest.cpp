// The preview document as text: what each argument puts where, and sources
// that cannot close the inline script.
#include "core/Design/DesignPreviewShell.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds preview pages and searches their HTML as text, without running any of it. board supplies
// an artboard source and its file name and leaves the other arguments at their defaults, and the
// tests then change the fields they are about. Where the order of elements matters, positions in
// the text are compared instead of mere presence.
DesignPreviewShell::Arguments board(const QString& source = QStringLiteral("export default function A(){return <div/>}"))
{
    DesignPreviewShell::Arguments arguments;
    arguments.artboard = source;
    arguments.artboardFile = QStringLiteral("artboards/a.tsx");
    return arguments;
}

TEST(DesignPreviewShell, EachArgumentWritesItsOwnText)
{
    // Every text in present must occur in the page and no text in absent may; an empty list asks
    // for nothing.
    struct Case {
        const char* name;
        std::function<void(DesignPreviewShell::Arguments&)> set;
        QStringList present;
        QStringList absent;
    };
    // The default width is 1200. Preview mode writes the rule for 100% after the one for 1200px,
    // and as both have the same selector the later one wins in CSS, so the page fills its view.
    // Canvas mode instead pins the screen-height classes to 760px, so they no longer follow the
    // height of the window.
    const std::vector<Case> cases {
        {"phone frame", [](auto& a) { a.phoneFrame = true; }, {"<!doctype html>\n<html data-phone-frame=\"1\">\n<head>\n"},
         {"data-phone-frame=\"0\""}},
        {"no phone frame", [](auto&) {}, {"<html data-phone-frame=\"0\">"}, {"data-phone-frame=\"1\">"}},
        {"refresh key", [](auto& a) { a.refreshKey = 7; }, {"<head>\n<!-- refresh:7 -->\n<meta charset=\"utf-8\"/>\n"}, {}},
        {"width", [](auto& a) { a.width = 390; }, {"#root{width:390px}", "var WIDTH=390;"}, {"#root{width:1200px}"}},
        {"canvas mode",
         [](auto& a) { a.mode = DesignRenderMode::canvas; },
         {".min-h-screen{min-height:760px!important}\n.h-screen{height:760px!important}", "var CANVAS=true;"},
         {"#root{width:100%}"}},
        {"preview mode",
         [](auto& a) { a.mode = DesignRenderMode::preview; },
         {"#root{width:1200px}\n#root{width:100%}", "var CANVAS=false;"},
         {".h-screen{height:760px!important}"}},
        {"reduced motion", [](auto& a) { a.reducedMotion = true; }, {"window.__REDUCED=true;"}, {"window.__REDUCED=false;"}},
        {"no library", [](auto&) {}, {"var LIBRARY=null;"}, {}},
        {"a library",
         [](auto& a) { a.library = QStringLiteral("export const Button = () => null;"); },
         {"var LIBRARY=\"export const Button = () => null;\";", "var LIBRARY_FILE=\"design-system.tsx\";"},
         {"var LIBRARY=null;"}},
        {"a closing script tag",
         [](auto& a) { a.artboard = QStringLiteral("export default () => \"</script><b>\""); },
         {"\\u003c\\/script>\\u003cb>"},
         {"</script><b>"}},
        {"no shot", [](auto&) {}, {}, {"window.__SHOT_MODE=true"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh board, so a setting does not carry over to the next.
        DesignPreviewShell::Arguments arguments = board();
        c.set(arguments);
        const QString page = DesignPreviewShell::html(arguments);
        for (const QString& text : c.present)
            EXPECT_TRUE(page.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(page.contains(text)) << c.name << ": " << text.toStdString();
        // Only the document's own script elements end.
        EXPECT_EQ(page.count(QStringLiteral("</script>")), page.count(QStringLiteral("<script"))) << c.name;
    }
}

TEST(DesignPreviewShell, TheRuntimeScriptsFollowTheShotPreludeInOrder)
{
    const DesignRuntimeResources::Runtime& runtime = DesignRuntimeResources::installed();
    for (const bool shot : {false, true}) {
        DesignPreviewShell::Arguments arguments = board();
        arguments.shot = shot;
        const QString page = DesignPreviewShell::html(arguments);
        // All tags are joined into one text, so the search below succeeds only when they stand
        // next to each other in the order of allScripts.
        QString scripts;
        for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
            scripts += QStringLiteral("<script src=\"%1\"></script>\n").arg(runtime.url(script));
        const qsizetype at = page.indexOf(scripts);
        ASSERT_GE(at, 0) << shot;
        const qsizetype tailwind = page.indexOf(QStringLiteral("<script src=\"https://cdn.tailwindcss.com/3.4.10\"></script>"));
        const qsizetype config = page.indexOf(QStringLiteral("<script>tailwind.config"));
        // The configuration is set on the tailwind object, which exists only after the script from
        // the first address has run.
        EXPECT_LT(tailwind, config);
        const qsizetype prelude = page.indexOf(QStringLiteral("window.__SHOT_MODE=true"));
        // With a shot, the prelude has to come right before the runtime, so that its flag is
        // already set when the first runtime script runs.
        if (shot) {
            EXPECT_LT(config, prelude);
            EXPECT_TRUE(page.left(at).endsWith(QStringLiteral("})();</script>\n"))) << "prelude right before the runtime";
        } else {
            EXPECT_EQ(prelude, -1);
            EXPECT_LT(config, at);
        }
        EXPECT_LT(at, page.indexOf(QStringLiteral("<style>")));
        // The elements stand before the inline script because a script runs as soon as it is
        // parsed and could not find elements placed after it.
        EXPECT_TRUE(page.contains(QStringLiteral("</head>\n<body>\n<div id=\"ld\"><i></i></div>\n<div id=\"root\"></div>\n"
                                                 "<pre id=\"err\"></pre>\n<script>")));
        EXPECT_TRUE(page.endsWith(QStringLiteral("})();</script>\n</body>\n</html>\n")));
    }
}

TEST(DesignPreviewShell, ImportProblemsAreListedLibraryFirst)
{
    // The artboard and the library each import a package that is reported as a problem, which
    // gives the list two entries whose order can be compared.
    DesignPreviewShell::Arguments arguments = board(QStringLiteral("import x from \"left-pad\";\nexport default () => null;"));
    arguments.library = QStringLiteral("import y from \"lodash\";\n");
    const QString page = DesignPreviewShell::html(arguments);
    const qsizetype problems = page.indexOf(QStringLiteral("var PROBLEMS=[\""));
    ASSERT_GE(problems, 0);
    // Only this line is searched, because the package names also occur in the sources embedded
    // elsewhere in the page.
    const QString line = page.mid(problems, page.indexOf(u'\n', problems) - problems);
    EXPECT_GT(line.indexOf(QStringLiteral("left-pad")), line.indexOf(QStringLiteral("lodash"))) << line.toStdString();
    // Without problems the list is empty.
    EXPECT_TRUE(DesignPreviewShell::html(board()).contains(QStringLiteral("var PROBLEMS=[];")));
}

} // namespace
