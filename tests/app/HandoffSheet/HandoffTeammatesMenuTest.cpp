// The person's way in: the export menu's "Hand Off to Teammate" lists the
// team's editors and owners and starts the hand-off of the shown thread.

#include "tests/app/Handoff/HandoffSenderFixture.h"

#include "app/Views/Handoff/HandoffTeammatesMenu.h"

#include <QMenu>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the submenu against a member list handed over in memory, so no team service is asked. The
// sender is the real one from the base fixture.
class HandoffTeammates : public HandoffSenderFixture {
protected:
    // The signed-in flag belongs to a process-wide object, so it is cleared here even when an
    // assertion ended the test early.
    void TearDown() override
    {
        BrisentaCloud::shared().setSignedIn(false);
        HandoffSenderFixture::TearDown();
    }

    // Notes which team was asked for and answers at once, with the members as they are at the time
    // of the call.
    HandoffTeammatesMenu::Members fake()
    {
        return [this](const QString& teamID, std::function<void(QList<BrisentaMember>)> done) {
            askedTeams << teamID;
            done(members);
        };
    }

    // Marks a disabled entry with " (off)", so one comparison covers both the names and whether
    // they can be chosen.
    static QStringList texts(const QMenu& menu)
    {
        QStringList out;
        for (QAction* action : menu.actions())
            out << action->text() + (action->isEnabled() ? "" : " (off)");
        return out;
    }
};

} // namespace

TEST_F(HandoffTeammates, OnlyAThreadThatCanBeHandedOffOffersTheTeam)
{
    HarnessSession& isolated = isolatedThread();
    HarnessSession& shared = registered();
    members = {member("u-ann", "editor", "Ann", std::nullopt), member("u-vic", "viewer", "Vic", std::nullopt),
               member("u-olga", "owner", std::nullopt, "olga@example.com")};
    BrisentaCloud::shared().setSignedIn(true);
    {
        QMenu menu;
        EXPECT_FALSE(HandoffTeammatesMenu::add(menu, &shared, project, *sender, fake())->isEnabled())
            << "a thread in the shared checkout";
    }
    QMenu menu;
    QMenu* teammates = HandoffTeammatesMenu::add(menu, &isolated, project, *sender, fake());
    EXPECT_EQ(teammates->title(), "Hand Off to Teammate");
    ASSERT_TRUE(teammates->isEnabled());
    EXPECT_TRUE(askedTeams.isEmpty()) << "the team is asked for only when the submenu opens";
    // Opened with popup, since exec would block the test until the menu closed.
    teammates->popup(QPoint(0, 0));
    ASSERT_TRUE(waitUntil([&] { return !askedTeams.isEmpty(); }));
    EXPECT_EQ(askedTeams, QStringList {"team-7"});
    // Vic is left out as a viewer, and Olga, who has no name, appears by her address.
    EXPECT_EQ(texts(*teammates), (QStringList {"Ann", "olga@example.com"}));

    teammates->actions().first()->trigger();
    EXPECT_TRUE(sender->active());
    ASSERT_TRUE(waitUntil([&] { return presented == 1 || !sender->active(); }, turnGuard));
    EXPECT_EQ(sender->to(), "u-ann");
    teammates->close();

    BrisentaCloud::shared().setSignedIn(false);
    // The same isolated thread was accepted above while signed in.
    QMenu signedOut;
    EXPECT_FALSE(HandoffTeammatesMenu::add(signedOut, &isolated, project, *sender, fake())->isEnabled());
}
