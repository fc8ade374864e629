/*
 * Checks how a new archive is seeded from the conversations kept in the application's settings.
 * Each test stores a JSON list under the project's key before it calls open, because the seeding
 * happens while the archive opens. The outcome depends on whether an index file is there already
 * and whether every element of the list can be read: one bad element refuses the whole list.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

class MigrationTest : public ArchiveTest {
protected:
    // Must run before open(), which reads this setting. The key holds the project's id, and the
    // value is the list's JSON as bytes.
    void storeConversations(const Json& list)
    {
        Defaults::standard().setValue("harnessConversations." + uuidText(projectID), QByteArray::fromStdString(list.dump()));
    }
};

namespace {

const QString parentID = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000001");
const QString codexConversation = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString threadConversation = QStringLiteral("66666666-7777-4888-8999-AAAAAAAAAAAA");

} // namespace

TEST_F(MigrationTest, StoredConversationsSeedANewArchive)
{
    // Each element sets fields against each other: a Codex id beside a Claude session, a name
    // beside a title, and a role override beside a main role. In each pair the first one named
    // here wins.
    storeConversations(Json::array({
        {{"id", codexConversation.toLower().toStdString()}, {"codex", "codex-thread"}, {"session", "ignored"},
         {"name", "Named\nkeeps its lines"}, {"title", "ignored"}, {"model", "opus"}, {"unknown", 1}},
        {{"id", threadConversation.toStdString()}, {"session", "claude-session"}, {"parent", parentID.toStdString()},
         {"title", "First line\nsecond line\r\nthird line that is long enough to pass the sixty character cut"},
         {"kind", "research"}},
        {{"id", parentID.toStdString()}, {"session", "s"}, {"roleOverride", "codex/gpt-5/high"}, {"mainRole", "gemini/x"},
         {"title", " \n\t "}},
        {{"id", "0A0B0C0D-0000-4000-8000-000000000002"}, {"mainRole", "gemini/flash"}},
    }));
    open();
    ASSERT_EQ(recordIDs().size(), 4);
    ASSERT_TRUE(find(codexConversation) && find(threadConversation) && find(parentID));
    const SessionRecord& codex = *find(codexConversation);
    EXPECT_EQ(codex.id, codexConversation);
    EXPECT_EQ(codex.engine, HarnessProvider::codex);
    EXPECT_EQ(codex.cliID, "codex-thread");
    EXPECT_EQ(codex.origin, SessionRecord::Origin::pane);
    // A name is taken as it is, line break included, and does not count as a rename by the user.
    EXPECT_EQ(codex.title, "Named\nkeeps its lines");
    EXPECT_FALSE(codex.titleRenamed);
    EXPECT_FALSE(codex.model); // the stored model is the Claude one
    EXPECT_EQ(codex.turns, 0);
    EXPECT_FALSE(codex.hasCopy);
    const SessionRecord& thread = *find(threadConversation);
    EXPECT_EQ(thread.engine, HarnessProvider::claude);
    EXPECT_EQ(thread.cliID, "claude-session");
    // Having a parent is what makes this conversation a thread and not a pane.
    EXPECT_EQ(thread.origin, SessionRecord::Origin::thread);
    EXPECT_EQ(thread.parentID, parentID);
    EXPECT_EQ(thread.kind, "research");
    // Unlike a name, a title is put on one line: \n and \r\n each become one space. Then it is cut
    // to 60 characters, which here falls inside "pass".
    EXPECT_EQ(thread.title, "First line second line third line that is long enough to pas");
    EXPECT_EQ(thread.title->size(), 60);
    const SessionRecord& role = *find(parentID);
    EXPECT_EQ(role.engine, HarnessProvider::codex); // the role's engine, with a Claude session id
    EXPECT_EQ(role.cliID, "s");
    EXPECT_EQ(role.model, "gpt-5"); // its role's
    // A title made up of nothing but white space counts as none.
    EXPECT_FALSE(role.title);
    const SessionRecord& gemini = *find("0A0B0C0D-0000-4000-8000-000000000002");
    // With no session, Codex id or override, the engine comes from the main role "gemini/flash".
    EXPECT_EQ(gemini.engine, HarnessProvider::gemini);
    EXPECT_FALSE(gemini.cliID);
    // Written at once, so it never runs again.
    EXPECT_EQ(index().size(), 4u);
}

TEST_F(MigrationTest, ABadElementSeedsNothing)
{
    // The first element is good, but the second has no id, and a partly read list must not pass
    // for the complete one.
    storeConversations(Json::array({{{"id", codexConversation.toStdString()}}, {{"session", "no id"}}}));
    open();
    EXPECT_TRUE(archive->records().empty());
    EXPECT_FALSE(archive->storageError());
    // No index is written, so the next open may try again. That is what lets the second list below
    // be looked at.
    EXPECT_FALSE(QFileInfo::exists(indexPath()));
    // A field of the wrong type spoils the list just as a missing id does.
    storeConversations(Json::array({{{"id", codexConversation.toStdString()}, {"name", 5}}}));
    open();
    EXPECT_TRUE(archive->records().empty());
}

TEST_F(MigrationTest, AnExistingIndexIsNeverReseeded)
{
    // An empty list is still an index. Records that were all removed must not come back from the
    // settings.
    writeFile(indexPath(), "[]");
    storeConversations(Json::array({{{"id", codexConversation.toStdString()}}}));
    open();
    EXPECT_TRUE(archive->records().empty());
}
