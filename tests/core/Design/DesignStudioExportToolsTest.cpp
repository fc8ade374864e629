// design_read and design_export of the real read-only `mirovanti --mcp-design-studio` over its pipes.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignSelection.h"
#include "core/Models/AppPaths.h"

#include "tests/support/MCPProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::MCPProcess;

namespace {

// Drives the file reading and export tools of a server process started in read-only mode, and
// checks both its answers and what is left on disk. The fixture builds a design inside a Work
// project and records it under this id, and the server finds the design by that id when a tool is
// called. Reads are checked for what is listed, refused, cut short or named as unreadable. Exports
// are checked for refusals that create nothing, then for runs that keep the files already there.
const QString exportToolsWorkID = QStringLiteral("7A1D2C3B-4A59-4E6F-8A7B-9C0D1E2F3A4C");

// Each test gets a new Work project with its own design, but the selection file lies in the app's
// support folder and outlives the temporary folder. Setup and teardown therefore both remove it.
class DesignStudioExportTools : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString work = QDir(folder.path()).canonicalPath() + QStringLiteral("/work");
    // The design sits in the Work project's own catalog, where an entry in the legacy file is
    // accepted for it.
    QString design = work + QStringLiteral("/.mirovanti/design/onboarding");
    QString legacyFile = AppPaths::support(QStringLiteral("design/selection.json"));

    // Writes one file for each kind of answer: readable texts, hidden and app-owned files, a
    // binary, an oversized text and three artboards. The selection is recorded last, after any
    // entry left by an earlier run is gone.
    void SetUp() override
    {
        const DesignFiles files(design);
        files.write("{}", QStringLiteral("theme.json"));
        files.write("# Brief\n", QStringLiteral("brief.md"));
        files.write("SECRET=1\n", QStringLiteral(".env"));
        files.write("{}", QStringLiteral(".shots/manifest.json"));
        // The first byte and the last two are not valid UTF-8, so this cannot pass for text.
        files.write("\x89PNG\r\n\x1a\n\xff\xfe", QStringLiteral("assets/hero.png"));
        // One byte over 200 KB: 200 * 1024 = 204800.
        files.write(QByteArray(204801, 'a'), QStringLiteral("big.txt"));
        for (const char* name : {"about", "home", "pricing"})
            files.write("export default function P() { return <div/> }\n",
                        QStringLiteral("artboards/") + QString::fromLatin1(name) + QStringLiteral(".tsx"));
        QFile::remove(legacyFile);
        DesignSelection::record(design, *parseUuid(exportToolsWorkID), legacyFile);
    }
    void TearDown() override { QFile::remove(legacyFile); }
    QStringList readOnly() const
    {
        return {QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"), QStringLiteral("--work-project"),
                exportToolsWorkID, QStringLiteral("--work"), work};
    }
};

TEST_F(DesignStudioExportTools, ReadsTheDesignsOwnFilesOnly)
{
    MCPProcess server(readOnly());
    const Json listed = server.callTool(QStringLiteral("design_read"), Json::object());
    // The hidden files, the picture and the oversized text are left out of the list, although
    // big.txt can still be read by name below. The brief and the theme come before the artboards.
    EXPECT_EQ(MCPProcess::resultText(listed),
              QStringLiteral("Readable files (5):\n- brief.md\n- theme.json\n- artboards/about.tsx\n- artboards/home.tsx\n"
                             "- artboards/pricing.tsx"));
    // Blanks and line breaks around a path are dropped before it is looked up.
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", " brief.md\n"}})),
              QStringLiteral("# Brief\n"));
    // A bare name reaches the artboard, so the caller need not know its folder or extension.
    EXPECT_TRUE(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "home"}}))
                    .startsWith(QStringLiteral("export default function P()")));
    // A path that climbs out of the design gets the same sentence as a hidden one, so the answer
    // does not tell whether such a file exists.
    for (const char* path : {".env", ".shots/manifest.json", "../x"}) {
        const Json refused = server.callTool(QStringLiteral("design_read"), {{"path", path}});
        EXPECT_EQ(refused["isError"], true) << path;
        EXPECT_EQ(MCPProcess::resultText(refused),
                  QString::fromLatin1(path)
                      + QStringLiteral(" is not readable here: .shots/, .index/, sessions/ and hidden files are the app's "
                                       "own \u2014 design_shot shows an artboard as it renders."));
    }
    const QString big = MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "big.txt"}}));
    EXPECT_TRUE(big.endsWith(QStringLiteral("a\n\n[truncated: big.txt is 200 KB; the first 200 KB are shown]")));
    // The file's first 204800 letters are kept. The notice adds one a in "truncated" and one in
    // "are".
    EXPECT_EQ(big.count(u'a'), 204800 + 2); // "truncated" holds two more
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "assets/hero.png"}})),
              QStringLiteral("assets/hero.png is binary \u2014 use design_assets or design_shot."));
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "notes/x.md"}})),
              QStringLiteral("No file notes/x.md \u2014 design_read without a path lists the readable files."));
    // What is not a file of the design says what it is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(design + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    // Reading this target would never come to an end, so the link has to be noticed before its
    // content is touched.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), design + QStringLiteral("/zero.md")));
    // Opening a FIFO for reading waits until someone writes to it. An answer here shows that the
    // file's type was checked first; otherwise the call would hang.
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "pipe.md"}})),
              QStringLiteral("pipe.md is not a regular file."));
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("design_read"), {{"path", "zero.md"}})),
              QStringLiteral("zero.md is a link; links are not followed."));
}

// The order of the steps matters: the refusals run first, while the Work project holds no exported
// files, so that each check for a missing folder means something. The successful exports come
// last.
TEST_F(DesignStudioExportTools, ExportsIntoTheWorkProjectCreatingOnly)
{
    MCPProcess server(readOnly());
    // Runs an export that must fail and hands back its sentence. The error flag is checked here,
    // so the callers compare just the text.
    const auto failure = [&](const Json& arguments) {
        const Json result = server.callTool(QStringLiteral("design_export"), arguments);
        EXPECT_EQ(result["isError"], true);
        return MCPProcess::resultText(result);
    };
    EXPECT_EQ(failure({{"format", "React"}}), QStringLiteral("format must be react or html, not React"));
    EXPECT_EQ(failure({{"destination", ".mirovanti/design/x"}}),
              QStringLiteral("destination must be outside this Work project's design catalog"));
    EXPECT_EQ(failure({{"destination", "../x"}}), QStringLiteral("destination must be inside this project"));
    // The last case has its hidden folder in the middle of the path, so checking the first part
    // alone would not do.
    for (const char* hidden : {".git", ".git/hooks", ".mirovanti", "web/.cache/x"})
        EXPECT_EQ(failure({{"destination", hidden}}),
            QStringLiteral("destination must not be a hidden folder: .git/, .mirovanti/ and the like are not the "
                           "project's code"))
            << hidden;
    // A refused destination must leave no folder behind, not even the visible parent of a hidden
    // one.
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/.git")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/web")));
    // A link out of the Work project, with a folder below it that does not exist yet.
    QDir().mkpath(folder.path() + QStringLiteral("/outside"));
    QFile::link(folder.path() + QStringLiteral("/outside"), work + QStringLiteral("/out"));
    // The folder out/new does not exist, so it has no canonical path of its own. The link has to
    // be found in the part of the path that does exist.
    EXPECT_EQ(failure({{"destination", "out/new"}}), QStringLiteral("destination must be inside this project"));
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/outside/new")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/design")));
    // A source that cannot be read refuses the export before its folder is made.
    const QString page = QStringLiteral("export default function P() { return <div/> }\n");
    // The page now refers to an asset, which pulls that file into the export.
    DesignFiles(design).write("export default function P() { return <img src=\"/assets/pipe.png\"/> }\n",
                              QStringLiteral("artboards/home.tsx"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(design + QStringLiteral("/assets/pipe.png")).constData(), 0600), 0);
    const QString refused = failure({{"destination", "web/app"}});
    EXPECT_TRUE(refused.contains(QStringLiteral("pipe.png is not a regular file"))) << refused.toStdString();
    // All sources are read before the destination is created, so a failure halfway leaves the
    // project as it was.
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/web")));
    ASSERT_TRUE(QFile::remove(design + QStringLiteral("/assets/pipe.png")));
    // Puts the plain page back, because the exports below include home again.
    DesignFiles(design).write(page.toUtf8(), QStringLiteral("artboards/home.tsx"));

    // Files already standing where the export wants to write. Their content shows afterwards
    // whether they were touched.
    DesignFiles(work).write("mine", QStringLiteral("design/home.tsx"));
    DesignFiles(work).write("mine", QStringLiteral("design/tokens.json"));
    const Json exported = server.callTool(QStringLiteral("design_export"), {{"include_theme", true}});
    EXPECT_EQ(exported["isError"], false);
    const QString text = MCPProcess::resultText(exported);
    // The page count includes the skipped home page. Six files are due in all: four are written
    // and the two already there are listed as skipped.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Exported 3 pages as React, into the project root.\nWritten (4):\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Skipped (2):\n- design/home.tsx \u2014 exists, skipped (overwrite: true to "
                                             "replace)\n- design/tokens.json \u2014 exists, skipped (overwrite: true to "
                                             "replace)")))
        << text.toStdString();
    // Without overwrite, an existing file keeps its own content.
    EXPECT_EQ(DesignFiles(work).read(QStringLiteral("design/home.tsx")), "mine");
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/design/about.tsx")));

    const QString html = MCPProcess::resultText(server.callTool(
        QStringLiteral("design_export"),
        {{"destination", "web/src"}, {"format", "html"}, {"pages", {"home"}}, {"include_theme", false}}));
    // One page and no theme make a single file. The design folder is added below the chosen
    // destination, and web/src is created on the way.
    EXPECT_EQ(html, QStringLiteral("Exported 1 page as HTML, into web/src/.\nWritten (1):\n- web/src/design/home.html"));
}

} // namespace
