// The shared findings file that `agent context` writes and briefings read.
#include "app/Agent/HarnessPrompts.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The expected file name in the first test is built from these two values, so changing either one
// breaks that literal. The id is written in lower case here while the file name carries it in
// upper case.
const QString project = QStringLiteral("/work/app");
const QUuid session = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

// A file that cannot be opened reads as "<missing>", while an empty file reads as no bytes. The
// two stay distinct, so a clear that left an empty file behind would fail the steps below.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(SharedFindings, FileIsNamedAfterTheFolderDigestAndTheUpperCaseConversationID)
{
    const QFileInfo file(HarnessPrompts::sharedContextURL(project, session));
    EXPECT_EQ(file.fileName(), QStringLiteral("shared-70467eff2e0a2364-0F8FAD5B-D9CB-469F-A165-70867728950E.md"));
    EXPECT_EQ(file.absolutePath(), QDir(AppPaths::support(QStringLiteral("prompts"), true)).absolutePath());
    // The same conversation in a neighbouring folder must get another path, or findings from one
    // project would show up in the other.
    EXPECT_NE(HarnessPrompts::sharedContextURL(QStringLiteral("/work/app2"), session), file.filePath());
}

TEST(SharedFindings, WritesTrimmedTextAndClearsWithBlankText)
{
    const QString path = HarnessPrompts::sharedContextURL(project, session);
    struct Step {
        const char* text;
        bool result;
        QByteArray file;
    };
    // The steps share one path and run in order, so each meets what the last one left. The third
    // must replace the second's text, the fourth removes that file, and the fifth clears when
    // nothing is there, which still counts as success.
    const Step steps[] = {
        {"   ", true, "<missing>"}, // nothing to clear
        {"\n  The cache lives in src/cache.\n\t", true, "The cache lives in src/cache."},
        {"Ünïcode — kept", true, "Ünïcode — kept"},
        {" \n\t ", true, "<missing>"},
        {"", true, "<missing>"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(HarnessPrompts::setSharedContext(QString::fromUtf8(step.text), project, session), step.result);
        EXPECT_EQ(contents(path), step.file);
    }
}

TEST(SharedFindings, ClearingReportsFailureWhileSomethingStaysAtThePath)
{
    const QString path = HarnessPrompts::sharedContextURL(project, session);
    // The path becomes a folder with a child in it, which can be removed neither as a file nor as
    // an empty folder.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    // A null string counts as blank text and so takes the clearing route.
    EXPECT_FALSE(HarnessPrompts::setSharedContext(QString(), project, session));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(SharedFindings, WriteFailureIsReportedAndLeavesNothing)
{
    // A file where the folder should be: neither the folder nor the file can be made.
    const QString prompts = AppPaths::support(QStringLiteral("prompts"));
    // Only the parent is made, which leaves the name itself free for a plain file. If the folder
    // already existed, the open below would fail and stop the test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(prompts).path()));
    QFile blocker(prompts);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(HarnessPrompts::setSharedContext(QStringLiteral("found"), project, session));
    EXPECT_TRUE(QFileInfo(prompts).isFile());
}

TEST(SharedFindings, BlockShowsTheRecordedTextOnlyWhenIncludedAndPresent)
{
    const QString heading = QStringLiteral("\n\n## What the session working here has already found\n\n");
    EXPECT_EQ(HarnessPrompts::findings(project, session, true), QString()); // no file yet

    ASSERT_TRUE(
        HarnessPrompts::setSharedContext(QStringLiteral("Build with make -j4.\n\nTests: make test"), project, session));
    const QString block = HarnessPrompts::findings(project, session, true);
    EXPECT_TRUE(block.startsWith(heading
        + QStringLiteral("Build with make -j4.\n\nTests: make test\n\nThis is a "
                         "snapshot one conversation wrote down")))
        << block.toStdString();
    EXPECT_TRUE(block.endsWith(QStringLiteral("say so if you find it has moved on.")));

    // The file written above still exists, so these four empty results come from the arguments:
    // the flag, a null id, another conversation and another folder.
    EXPECT_EQ(HarnessPrompts::findings(project, session, false), QString());
    EXPECT_EQ(HarnessPrompts::findings(project, QUuid(), true), QString());
    EXPECT_EQ(HarnessPrompts::findings(project, QUuid::createUuid(), true), QString());
    EXPECT_EQ(HarnessPrompts::findings(QStringLiteral("/work/other"), session, true), QString());
}

TEST(SharedFindings, EmptyOrUnreadableFileGivesNoBlock)
{
    const QString path = HarnessPrompts::sharedContextURL(project, session);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // The byte C3 starts a two-byte UTF-8 sequence that is cut off here. Text that does not decode
    // must give no block at all, not a block holding "caf".
    for (const QByteArray& bytes : {QByteArray(), QByteArray("caf\xC3")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(HarnessPrompts::findings(project, session, true), QString());
    }
}

} // namespace
