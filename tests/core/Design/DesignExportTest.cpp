// A design exported into real folders: the plan, the destination refusals,
// the run, the generated files and the zip made by the real /usr/bin/zip.
#include "core/Design/DesignExport.h"

#include "core/Design/DesignTokens.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using Format = DesignExport::Options::Format;
using Action = DesignExportPlan::Item::Action;

namespace {

// Creates the parent folders first, since QFile does not, and replaces a file that is already
// there. A failed open ends only this helper, not the test that called it.
void putExportFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray exportedBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Of these six fonts only Inter and Semi yield a face. The others fail on a quote in the family, a
// file in a subfolder, the eot extension and a file that is not on disk. Semi is kept, but its
// weight "4;00" is dropped.
const QByteArray exportFixtureTheme = R"({"surface":"#fafafa","font":{"custom":[
  {"family":"Inter","file":"Inter.woff2","weight":"400"},
  {"family":"Bad\"Family","file":"Inter.woff2"},
  {"family":"Nested","file":"sub/Inter.woff2"},
  {"family":"Other","file":"Inter.eot"},
  {"family":"Missing","file":"Gone.woff2"},
  {"family":"Semi","file":"Inter.woff2","weight":"4;00"}]}})";

// Lays out a small design project beside an empty code folder. GoogleTest builds a new fixture for
// each test, so a test may change or delete these files without affecting another.
class DesignExportTest : public ::testing::Test {
protected:
    DesignExportTest()
    {
        // The temporary folder may be reached through a link. Resolving it here keeps the paths in
        // expected messages equal to resolved ones.
        base = QDir(folder.path()).canonicalPath();
        root = base + QStringLiteral("/Onboarding");
        code = base + QStringLiteral("/code");
        QDir().mkpath(code);
        // Home imports the design system and names hero.png with a leading slash, so a plan for
        // this page takes in both. The alt text only looks like an image path: logo.PNG exists on
        // disk but must stay out of the plans.
        putExportFile(root + QStringLiteral("/artboards/home.tsx"),
            "import { Button } from \"../design-system\"\n"
            "export default function Home() { return <img src=\"/assets/hero.png\" alt=\"assets/logo.PNG\"/> }\n");
        // About uses neither the design system nor an image, which lets tests tell what a page
        // pulls in from what is always exported. Its device comment sets the 390px width of the
        // standalone page.
        putExportFile(root + QStringLiteral("/artboards/about.tsx"),
            "// @device: phone\nexport default function About() { return <div/> }\n");
        putExportFile(root + QStringLiteral("/design-system.tsx"), "export function Button() { return null }\n");
        putExportFile(root + QStringLiteral("/assets/hero.png"), "PNGhero");
        putExportFile(root + QStringLiteral("/assets/logo.PNG"), "PNGlogo");
        putExportFile(root + QStringLiteral("/fonts/Inter.woff2"), "wOF2");
        putExportFile(root + QStringLiteral("/theme.json"), exportFixtureTheme);
    }
    DesignExport::Options options(Format format, bool theme, QStringList pages = {QStringLiteral("artboards/home.tsx"),
                                                                                  QStringLiteral("artboards/about.tsx")})
    {
        return {format, theme, pages};
    }
    static QStringList relatives(const DesignExportPlan& plan)
    {
        QStringList list;
        for (const auto& item : plan.files)
            list.append(item.relative);
        return list;
    }
    // Returns the message of a thrown Error, or the fixed text in brackets if the call returned
    // normally, so a refusal that fails to happen shows up as a plain text mismatch.
    static QString failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }

    QTemporaryDir folder;
    QString base;
    QString root;
    QString code;
};

TEST_F(DesignExportTest, PlansReactWithTheThemeInItsOrderAndMarksWhatExists)
{
    // Written before planning, because the plan records whether each target exists at that moment.
    putExportFile(code + QStringLiteral("/design/theme.css"), "old");
    const DesignExportPlan plan = DesignExport::plan(root, code, options(Format::react, true));
    // The pages were asked for as home, then about, yet the plan lists about first. After the
    // pages come the design system, the images, the theme files and last the fonts.
    const QStringList expected {QStringLiteral("design/about.tsx"),        QStringLiteral("design/home.tsx"),
                                QStringLiteral("design/design-system.tsx"), QStringLiteral("public/assets/hero.png"),
                                QStringLiteral("design/theme.css"),        QStringLiteral("design/tokens.json"),
                                QStringLiteral("tailwind.design.config.js"), QStringLiteral("design/fonts/Inter.woff2")};
    EXPECT_EQ(relatives(plan), expected);
    for (const auto& item : plan.files)
        EXPECT_EQ(item.action, item.relative == u"design/theme.css" ? Action::overwrite : Action::create)
            << item.relative.toStdString();
}

TEST_F(DesignExportTest, PlansOnlyWhatTheOptionsAsk)
{
    struct Case {
        const char* name;
        DesignExport::Options options;
        QStringList files;
    };
    // A page requested twice is planned once. React puts images under public/assets and the design
    // system in a file of its own, while HTML puts images in design/assets and plans no separate
    // design system file.
    const std::vector<Case> cases {
        {"nothing", options(Format::react, false, {}), {}},
        {"theme only", options(Format::html, true, {}),
         {"design/theme.css", "design/tokens.json", "tailwind.design.config.js", "design/fonts/Inter.woff2"}},
        {"a page without the design system", options(Format::react, false, {"artboards/about.tsx", "artboards/about.tsx"}),
         {"design/about.tsx"}},
        {"html carries the design system", options(Format::html, false, {"artboards/about.tsx"}), {"design/about.html"}},
        {"html images beside the pages", options(Format::html, false, {"artboards/home.tsx"}),
         {"design/home.html", "design/assets/hero.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relatives(DesignExport::plan(root, code, c.options)), c.files) << c.name;
}

TEST_F(DesignExportTest, RefusesDestinationsAndPagesWithTheirMessages)
{
    // The link gives the project a second spelling. A destination of link/out must be refused as
    // inside the project, although its path does not begin with the root's and the out folder does
    // not exist.
    QFile::link(root, base + QStringLiteral("/link"));
    QDir().mkpath(code + QStringLiteral("/sub"));
    putExportFile(base + QStringLiteral("/file"), "x");
    const QString inside = QStringLiteral(
        "The destination is the design project itself. Export goes to a code project outside it.");
    EXPECT_EQ(failure([&] { DesignExport::plan(root, code, options(Format::react, false, {QStringLiteral("x")})); }),
              QStringLiteral("No artboard x in this project."));
    EXPECT_EQ(failure([&] { DesignExport::plan(root, base + QStringLiteral("/link/out"), options(Format::react, true)); }),
              inside);
    EXPECT_EQ(failure([&] { DesignExport::zip(root, base + QStringLiteral("/link/a.zip")); }), inside);

    // Planning accepts this destination; the permission check belongs to run. The folder sits
    // inside the allowed code folder and is still refused, so permission covers the named folder
    // itself and not what lies below it.
    const DesignExportPlan sub = DesignExport::plan(root, code + QStringLiteral("/sub"), options(Format::react, true));
    EXPECT_EQ(failure([&] { DesignExport::run(sub, {code}); }),
              code + QStringLiteral("/sub is neither a linked folder nor one chosen for this export."));
    // Here the destination is on the allowed list, so the refusal comes from its being a plain
    // file.
    const DesignExportPlan file = DesignExport::plan(root, base + QStringLiteral("/file"), options(Format::react, true));
    EXPECT_EQ(failure([&] { DesignExport::run(file, {QString(), base + QStringLiteral("/file")}); }),
              base + QStringLiteral("/file is not a folder."));
    // A refused run must leave nothing behind, not even the design folder it would have filled.
    EXPECT_FALSE(QFile::exists(code + QStringLiteral("/sub/design")));

    // Trailing slashes, ".." and links still name the allowed folder.
    QFile::link(code, base + QStringLiteral("/code-link"));
    // The sub/../ spelling resolves to code, and code-link/ in the allowed list resolves to the
    // same folder. With no pages and no theme the plan is empty, so an accepted run returns a
    // default Report.
    const DesignExportPlan spelled = DesignExport::plan(root, code + QStringLiteral("/sub/../"), options(Format::react, false, {}));
    EXPECT_EQ(DesignExport::run(spelled, {base + QStringLiteral("/code-link/")}), DesignExport::Report());
}

TEST_F(DesignExportTest, RunSkipsNewFilesRewritesOverwritesAndKeepsWhatItWrote)
{
    // Home exists when the plan is made and is marked for overwriting. About appears only after
    // planning, so the plan still says create, and run must skip it to keep the newer file.
    putExportFile(code + QStringLiteral("/design/home.tsx"), "old home");
    const DesignExportPlan plan = DesignExport::plan(root, code, options(Format::react, true));
    putExportFile(code + QStringLiteral("/design/about.tsx"), "made meanwhile");
    const DesignExport::Report report = DesignExport::run(plan, {code});
    EXPECT_EQ(report.skipped, QStringList {QStringLiteral("design/about.tsx")});
    // The plan has eight files, as in the first test; one is skipped and seven are written.
    EXPECT_EQ(report.written.size(), 7);
    EXPECT_EQ(exportedBytes(code + QStringLiteral("/design/about.tsx")), "made meanwhile");
    EXPECT_TRUE(exportedBytes(code + QStringLiteral("/design/home.tsx")).startsWith("import { Button } from \"./design-system\"\n"));
    EXPECT_EQ(exportedBytes(code + QStringLiteral("/public/assets/hero.png")), "PNGhero");
    EXPECT_EQ(exportedBytes(code + QStringLiteral("/design/fonts/Inter.woff2")), "wOF2");

    // A source that breaks part-way: what came before stays.
    const QString fresh = base + QStringLiteral("/fresh");
    QDir().mkpath(fresh);
    // Planned while the sources are still good, so the failure has to come from the run.
    const DesignExportPlan again = DesignExport::plan(root, fresh, options(Format::react, false));
    // The bytes ff fe are not valid UTF-8, so the design system cannot be read as text. It follows
    // the pages and precedes the images in the plan, which is why home.tsx is expected on disk
    // below and hero.png is not.
    putExportFile(root + QStringLiteral("/design-system.tsx"), "\xff\xfe not text");
    EXPECT_NE(failure([&] { DesignExport::run(again, {fresh}); }), QStringLiteral("(no failure)"));
    EXPECT_TRUE(QFile::exists(fresh + QStringLiteral("/design/home.tsx")));
    EXPECT_FALSE(QFile::exists(fresh + QStringLiteral("/public/assets/hero.png")));
}

TEST_F(DesignExportTest, ReactModulesPointAtTheExportedDesignSystem)
{
    // Only import lines change, whether indented or not and with either quote style. Both
    // "../design-system.tsx" and "./design-system.tsx" become "./design-system", while the same
    // path in a comment or a constant stays as it was.
    const QString source = QStringLiteral("import A from '../design-system.tsx'\n\timport B from \"./design-system.tsx\"\n"
                                          "// \"../design-system\"\nconst x = \"../design-system\"\n");
    EXPECT_EQ(DesignExport::npmImports(source),
              QStringLiteral("import A from './design-system'\n\timport B from \"./design-system\"\n"
                             "// \"../design-system\"\nconst x = \"../design-system\"\n"));
}

TEST_F(DesignExportTest, TheStandalonePageCarriesItsMapModulesAndWidth)
{
    // The page is made awkward on purpose: left-pad is not among the modules the page loads for
    // itself, and the closing script tag in a comment would end the surrounding script if it were
    // embedded as it stands.
    putExportFile(root + QStringLiteral("/artboards/about.tsx"),
        "// @device: phone\nimport { useReducedMotion } from \"motion/react-animate-view\"\nimport x from \"left-pad\"\n"
        "// </script>\nexport default function About() { return <img src='/assets/hero.png'/> }\n");
    const QString html = DesignExport::page(root, QStringLiteral("artboards/about.tsx"));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>about</title>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<script type=\"importmap\">\n{\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("\"react-dom/client\": \"https://esm.sh/react-dom@")));
    // Slashes inside the embedded strings are escaped as \/, in module names as well as in
    // sources. The numbers m0 to m3 tie each import to the window name it is assigned to.
    EXPECT_TRUE(html.contains(QStringLiteral("import * as m0 from \"motion\"\nimport * as m1 from \"motion\\/react\"\n"
                                             "import * as m2 from \"motion\\/react-animate-view\"\nimport * as m3 from \"react\"\n"
                                             "window.__MOTION = m0\nwindow.__MOTION_REACT = m1\n"
                                             "window.__MOTION_ANIMATE_VIEW = m2\nwindow.React = m3\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("#root{max-width:390px;margin:0 auto}")));
    // The leading slash is made relative, so /assets/hero.png becomes ./assets/hero.png, before
    // the escaping is applied.
    EXPECT_TRUE(html.contains(QStringLiteral("src='.\\/assets\\/hero.png'")));
    EXPECT_TRUE(html.contains(QStringLiteral("background:#fafafa;color:#0f172a")));
    EXPECT_TRUE(html.contains(QStringLiteral("const PROBLEMS = [\"")));
    // Nothing embedded can close the module script early.
    EXPECT_TRUE(html.contains(QStringLiteral("\\u003c\\/script>")));
    // Five is the number of script elements the page itself closes. The tag from the artboard's
    // comment would make it six if it got through unescaped.
    EXPECT_EQ(html.count(QStringLiteral("</script>")), 5);
    EXPECT_TRUE(html.endsWith(QStringLiteral("</script>\n</body>\n</html>\n")));
    // About does not import the design system, yet its source is embedded because the file exists.
    // Once the file is removed below, LIB becomes null.
    EXPECT_TRUE(html.contains(QStringLiteral("const LIB = \"")));

    QFile::remove(root + QStringLiteral("/design-system.tsx"));
    const QString alone = DesignExport::page(root, QStringLiteral("artboards/home.tsx"));
    EXPECT_TRUE(alone.contains(QStringLiteral("const LIB = null\n")));
    // Home has no device comment, so it gets the 1200px width where about got 390px.
    EXPECT_TRUE(alone.contains(QStringLiteral("#root{max-width:1200px;")));
}

TEST_F(DesignExportTest, AnUnsafeSurfaceGivesTheBuiltInOne)
{
    // The value would close the style element and start a script if copied into the page. It must
    // be replaced as a whole by the default surface; keeping just its "red" part would fail the
    // first check.
    putExportFile(root + QStringLiteral("/theme.json"), R"({"surface":"red}</style><script>x()</script>"})");
    const QString html = DesignExport::page(root, QStringLiteral("artboards/about.tsx"));
    EXPECT_TRUE(html.contains(QStringLiteral("html,body{margin:0;background:") + DesignTheme::defaults().surface
                              + QStringLiteral(";color:")));
    EXPECT_FALSE(html.contains(QStringLiteral("x()")));
}

TEST_F(DesignExportTest, ThemeFilesAndFontFaces)
{
    const auto faces = DesignExport::fontFaces(root);
    // An ASSERT, since the next lines index both faces.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], (DesignExport::FontFace {QStringLiteral("Inter"), QStringLiteral("fonts/Inter.woff2"),
                                                 QStringLiteral("woff2"), QStringLiteral("400"), std::nullopt}));
    EXPECT_EQ(faces[1].family, QStringLiteral("Semi"));
    // A refused weight empties the field and keeps the face; themeCSS then writes font-weight:
    // normal for it, as checked below.
    EXPECT_FALSE(faces[1].weight);
    // Inter and Semi share one file, which is listed once and so copied once.
    EXPECT_EQ(DesignExport::fontFiles(root), QStringList {QStringLiteral("fonts/Inter.woff2")});

    const DesignTheme theme = DesignTheme::read(root);
    const QString css = DesignExport::themeCSS(theme, faces);
    EXPECT_TRUE(css.startsWith(QStringLiteral("/* Design tokens from Mirovanti's theme.json. */\n")));
    EXPECT_TRUE(css.contains(QStringLiteral("@font-face { font-family: \"Semi\"; src: url(\"./fonts/Inter.woff2\") "
                                            "format(\"woff2\"); font-weight: normal; font-style: normal; font-display: swap; }\n")));
    EXPECT_TRUE(css.contains(QStringLiteral("\n  --surface:#fafafa;\n")));
    EXPECT_TRUE(css.endsWith(QStringLiteral(";\n}\n")));

    // With no pages the plan holds only theme files, which fixes the indexes used below: 0 is
    // theme.css, 1 is tokens.json and 2 is tailwind.design.config.js.
    const DesignExportPlan plan = DesignExport::plan(root, code, options(Format::react, true, {}));
    const QString tokens = QString::fromUtf8(DesignExport::contents(plan.files[1], plan));
    EXPECT_EQ(tokens, DesignTokens::tokensJSON(theme) + u'\n');
    EXPECT_TRUE(tokens.startsWith(QStringLiteral("{\n  \"colors\": {")));
    EXPECT_LT(tokens.indexOf(QStringLiteral("\"fonts\"")), tokens.indexOf(QStringLiteral("\"radius\"")));
    const QString module = QString::fromUtf8(DesignExport::contents(plan.files[2], plan));
    EXPECT_TRUE(module.startsWith(QStringLiteral("// Design tokens from Mirovanti's theme.json. Spread into your config:\n"
                                                 "//   import design from \"./tailwind.design.config.js\"\n")));
    EXPECT_TRUE(module.contains(QStringLiteral("export default {\n  \"theme\": {")));
    EXPECT_TRUE(module.endsWith(QStringLiteral("}\n")));
}

TEST_F(DesignExportTest, VersionsComeFromTheBuiltInTableOrTheManifest)
{
    const QMap<QString, QString> table = DesignExport::versions();
    // QMap returns its keys in ascending order, so the expected list has to be sorted.
    EXPECT_EQ(table.keys(), (QStringList {QStringLiteral("@babel/standalone"), QStringLiteral("motion"),
                                          QStringLiteral("react"), QStringLiteral("react-dom")}));
    const QString html = DesignExport::page(root, QStringLiteral("artboards/about.tsx"));
    // The version is taken from the table, so this check holds when a version number changes.
    EXPECT_TRUE(html.contains(QStringLiteral("https://esm.sh/react@") + table.value(QStringLiteral("react"))
                              + QStringLiteral("/jsx-runtime")));
    EXPECT_TRUE(html.contains(QStringLiteral("/@babel/standalone@") + table.value(QStringLiteral("@babel/standalone"))
                              + QStringLiteral("/babel.min.js")));
}

// Lists an archive by running unzip with -Z1, which prints one entry name per line. The names are
// sorted so that callers need not depend on the order in which zip stored them.
QStringList zipEntryNames(const QString& archive)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/unzip");
    options.arguments = {QStringLiteral("-Z1"), archive};
    options.environment = ChildProcess::currentEnvironment();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    const auto child = ChildProcess::start(options);
    QFile out;
    // AutoCloseHandle hands the descriptor to the QFile, which closes it on destruction.
    out.open(child->takeStdout(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Reads to the end of the pipe before waiting. If the order were reversed, a listing larger
    // than the pipe's buffer would block unzip while this process waited for it to finish.
    const QByteArray listing = out.readAll();
    child->waitForFinished();
    QStringList entries = QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

TEST_F(DesignExportTest, ZipsTheDesignWithoutItsWorkingFolders)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/zip")) || !QFile::exists(QStringLiteral("/usr/bin/unzip")))
        SKIP_MISSING("zip and unzip are installed by scripts/install-deps");
    // The working folders are left out only at the top of the project: sessions goes, but
    // assets/sessions stays. A .DS_Store file is left out at both depths tried here.
    putExportFile(root + QStringLiteral("/.shots/manifest.json"), "{}");
    putExportFile(root + QStringLiteral("/.index/index.db"), "x");
    putExportFile(root + QStringLiteral("/sessions/a.json"), "{}");
    putExportFile(root + QStringLiteral("/assets/sessions/kept.png"), "x");
    putExportFile(root + QStringLiteral("/.DS_Store"), "x");
    putExportFile(root + QStringLiteral("/assets/.DS_Store"), "x");
    const QString archive = base + QStringLiteral("/Onboarding.zip");
    DesignExport::zip(root, archive);
    QStringList entries = zipEntryNames(archive);
    for (const QString& entry : entries)
        EXPECT_TRUE(entry.startsWith(QStringLiteral("Onboarding/"))) << entry.toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Onboarding/assets/sessions/kept.png")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Onboarding/artboards/home.tsx")));
    for (const QString& entry : entries) {
        EXPECT_FALSE(entry.contains(QStringLiteral(".DS_Store"))) << entry.toStdString();
        EXPECT_FALSE(entry.startsWith(QStringLiteral("Onboarding/.shots/")) || entry.startsWith(QStringLiteral("Onboarding/.index/"))
                     || entry.startsWith(QStringLiteral("Onboarding/sessions/")))
            << entry.toStdString();
    }

    // Zips again to the same path after deleting a page. The zip tool by default adds to an
    // existing archive and keeps old entries, so the deleted page must not linger from the first
    // run.
    QFile::remove(root + QStringLiteral("/artboards/about.tsx"));
    DesignExport::zip(root, archive);
    EXPECT_FALSE(zipEntryNames(archive).contains(QStringLiteral("Onboarding/artboards/about.tsx")));

    // A folder name that starts with a dash could be read by zip as options, so the name has to
    // reach it in a form that cannot be.
    const QString dashed = base + QStringLiteral("/-rf");
    putExportFile(dashed + QStringLiteral("/artboards/a.tsx"), "x");
    putExportFile(dashed + QStringLiteral("/sessions/s.json"), "x");
    DesignExport::zip(dashed, base + QStringLiteral("/dashed.zip"));
    // Folders get entries of their own, and sessions is missing together with its content.
    EXPECT_EQ(zipEntryNames(base + QStringLiteral("/dashed.zip")),
              (QStringList {QStringLiteral("-rf/"), QStringLiteral("-rf/artboards/"), QStringLiteral("-rf/artboards/a.tsx")}));
    // The neighbouring project must be untouched after handling a folder named like an rm option.
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("/Onboarding/artboards/home.tsx")));

    const QString unwritable = failure([&] { DesignExport::zip(root, base + QStringLiteral("/missing/folder/a.zip")); });
    EXPECT_TRUE(unwritable.startsWith(QStringLiteral("Could not make the zip: "))) << unwritable.toStdString();
    // The prefix alone is not enough; some reason has to follow it.
    EXPECT_GT(unwritable.size(), QStringLiteral("Could not make the zip: ").size());
}

} // namespace
