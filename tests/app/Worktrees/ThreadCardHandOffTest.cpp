// A thread card offers the hand-off to a teammate only for a thread that
// writes in its own worktree, on a card given a team project, while the
// person is signed in to the cloud account.

#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"

#include <QApplication>
#include <QEnterEvent>

using namespace mirovanti;
using namespace mirovanti::test;

using ThreadCardHandOff = WorktreeFixture;

// The first case meets every condition and is the only one that offers the hand-off; each of the
// others changes just one thing, so a failure points at the condition that was ignored.
TEST_F(ThreadCardHandOff, OnlyAnIsolatedThreadOfATeamProjectWhileSignedInOffersIt)
{
    HarnessSession& opener = registered();
    HarnessSession& worker = HarnessSession::add(std::make_unique<HarnessSession>(projectID, projectPath()));
    worker.parentID = opener.id;
    // Chosen before the first send, because that turn is what creates the worktree; the wait below
    // ends only once the worktree exists.
    worker.chooseWorkspace(true);
    worker.send("add a file", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(worker) && worker.isolatedWorkspace(); }));
    // No worktree is chosen for this thread, so it stays in the project's own checkout.
    HarnessSession& shared = registered();

    Project team;
    team.id = projectID;
    team.path = projectPath();
    team.teamID = QStringLiteral("team-7");
    Project alone = team;
    alone.teamID.reset();
    const struct {
        const char* name;
        HarnessSession* thread;
        std::optional<Project> project;
        bool signedIn;
        bool offered;
    } cases[] = {
        {"isolated, team project, signed in", &worker, team, true, true},
        {"not signed in", &worker, team, false, false},
        {"a project without a team", &worker, alone, true, false},
        {"a card without a project (orchestrator, history)", &worker, std::nullopt, true, false},
        {"a thread in the shared checkout", &shared, team, true, false},
    };
    for (const auto& c : cases) {
        // Set before the card is built and refreshed, so that the card never sees the previous
        // case's sign-in state.
        BrisentaCloud::shared().setSignedIn(c.signedIn);
        HarnessThreadCard card(*c.thread, QColor(Qt::blue), c.project, {});
        card.resize(320, 80);
        card.show();
        card.refresh({});
        EXPECT_FALSE(card.handoffButton()->isVisible()) << c.name << ": not before the pointer is over it";
        // The pointer's arrival is sent by hand, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&card, &enter);
        // The close button appears in every case, which proves that the card took the enter event.
        // A hidden hand-off button then comes from the conditions and not from a lost event.
        EXPECT_TRUE(card.closeButton()->isVisible()) << c.name;
        EXPECT_EQ(card.handoffButton()->isVisible(), c.offered) << c.name;
        EXPECT_EQ(card.handoffTeam(), c.offered ? std::optional<QString>("team-7") : std::nullopt) << c.name;
        if (c.offered)
            EXPECT_EQ(card.handoffButton()->toolTip(), "Hand off to teammate…");
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &leave);
        EXPECT_FALSE(card.closeButton()->isVisible()) << c.name;
    }
    // The account object is shared and the last case leaves it signed in, which would carry over
    // into later tests in the same process.
    BrisentaCloud::shared().setSignedIn(false);
}
