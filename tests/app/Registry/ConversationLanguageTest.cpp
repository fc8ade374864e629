// The reply language of a conversation: detected in the person's messages,
// cached until they write again, and inherited by threads from the top.

#include "tests/app/Registry/RegistryFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

using ConversationLanguage = RegistryFixture;

TEST_F(ConversationLanguage, AThreadSpeaksTheLanguageOfTheConversationAtTheTop)
{
    const Project project = localProject();
    HarnessSession& top = HarnessSession::session(project);
    top.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Bitte repariere den fehlerhaften Build heute")});
    HarnessSession& worker = HarnessSession::open(project, top.id, false);
    worker.setItems({HarnessItem("u1", HarnessItem::Kind::user,
                                 "<thread-message from=\"top\">Please fix the failing build on main today"
                                 "</thread-message>"),
                     HarnessItem("u2", HarnessItem::Kind::user, "Please fix the failing build on main today")});
    EXPECT_EQ(worker.userLanguage(), "German") << "the top of the chain decides";
    EXPECT_EQ(top.userLanguage(), "German");

    // A conversation whose messages tell nothing takes the language saved with it.
    HarnessSession& terse = HarnessSession::open(project, std::nullopt, false);
    terse.setItems({HarnessItem("u1", HarnessItem::Kind::user, "ok")});
    EXPECT_EQ(terse.userLanguage(), std::nullopt);
    terse.savedReplyLanguage = "French";
    EXPECT_EQ(terse.userLanguage(), "French");

    // Replies keep the cached answer; a new message of the person is read.
    std::vector<HarnessItem> rows = top.items();
    rows.push_back(assistant("a1", "Peux-tu corriger le test qui échoue aujourd'hui"));
    top.setItems(rows);
    EXPECT_EQ(top.userLanguage(), "German");
    rows.push_back(HarnessItem("u2", HarnessItem::Kind::user, "Peux-tu corriger le test qui échoue aujourd'hui"));
    top.setItems(rows);
    EXPECT_EQ(top.userLanguage(), "French");
    EXPECT_EQ(worker.userLanguage(), "French");
}

TEST_F(ConversationLanguage, AQueuedTurnStampsTheLanguageItIsWrittenIn)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers
    const Project project = localProject();
    HarnessSession& session = HarnessSession::session(project);
    session.send("Sistema il test che fallisce oggi per favore", false, false);
    EXPECT_EQ(session.savedReplyLanguage, "Italian");
    EXPECT_EQ(storedList(project.id)[0]["replyLanguage"], "Italian");
}
