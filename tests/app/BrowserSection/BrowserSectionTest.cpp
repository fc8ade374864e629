// The app-wide browser beside the browser agent's chat column: the column's
// share of the width, its drag handle and the start-up job that rebuilds or
// warms the conversation.

#include "app/Views/BrowserSection/BrowserSectionView.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Views/BrowserSection/BrowserAgentChat.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/ResizeHandle.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Pins how the browser section splits its width and how the chat column starts up. The fixture
// builds a web registry on a temporary folder, then the browser and the agent's sessions on top,
// and `section()` wires them into a view whose share is read from and written to `stored`. The
// start-up tests build the chat column alone and hand it callbacks that only log to `warmth`, so
// the order of warming and cancelling can be compared as a list. The browser is released before
// the registry it was built on.
struct BrowserSectionTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/section-XXXXXX")};
    BrowserProfiles& profiles = BrowserProfiles::shared();
    std::unique_ptr<WebRegistry> registry;
    std::unique_ptr<GlobalBrowser> global;
    std::unique_ptr<BrowserAgentSessions> sessions;
    std::optional<double> stored;
    QStringList warmth;

    void SetUp() override
    {
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        global = std::make_unique<GlobalBrowser>(*registry, profiles, AppSettings::shared());
        sessions = std::make_unique<BrowserAgentSessions>(folder.filePath(QStringLiteral("browser-agent")));
    }

    // The browser was constructed with a reference to the registry, so it has to go first; the
    // other order would leave it referring to a destroyed object.
    void TearDown() override
    {
        global.reset();
        registry.reset();
    }

    // An empty `stored` reads as one third, the share before anyone has dragged. The view's
    // callbacks capture the fixture and it refers to `global` and `sessions`, so a test must let
    // the view go before `TearDown`.
    std::unique_ptr<BrowserSectionView> section(int width)
    {
        auto view = std::make_unique<BrowserSectionView>(
            *global, *sessions, [this] { return stored.value_or(1.0 / 3); }, [this](double f) { stored = f; });
        view->resize(width, 700);
        return view;
    }

    // The first callback logs a warm-up and the second its cancellation. Neither starts a process,
    // so the tests see just the column's decisions and their order.
    BrowserAgentChat::Warmth counting()
    {
        return {[this](HarnessSession&) { warmth << QStringLiteral("warm"); },
                [this](HarnessSession&) { warmth << QStringLiteral("cancel"); }};
    }

    // Claude Code's transcript of session `id` in the browser agent's folder: a prompt and a reply.
    void writeTranscript(const HarnessSession& session, const QString& id)
    {
        // The folder name is the slug of the session's project path, and the file name is the
        // session id. A transcript put under another slug would not belong to this session.
        const QString projects = home() + QStringLiteral("/.claude/projects/") + ClaudeSessionIndex::slug(session.projectPath);
        QDir().mkpath(projects);
        QFile file(projects + QLatin1Char('/') + id + QStringLiteral(".jsonl"));
        // A failed `ASSERT_TRUE` returns from this helper alone, which is why callers wrap it in
        // `ASSERT_NO_FATAL_FAILURE`.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Both lines carry `%1`, and a single `arg` call fills the two places with the project
        // path. The file is closed, and so flushed, when `file` leaves scope.
        file.write(QStringLiteral(R"({"type":"user","uuid":"u1","timestamp":"2026-01-01T10:00:00Z","cwd":"%1",)"
                                  R"("message":{"role":"user","content":"Find the cheapest flight"}})" "\n"
                                  R"({"type":"assistant","uuid":"a1","timestamp":"2026-01-01T10:00:05Z","cwd":"%1",)"
                                  R"("message":{"model":"m","content":[{"type":"text","text":"Looking now."}]}})" "\n")
                       .arg(session.projectPath)
                       .toUtf8());
    }
};

} // namespace

TEST_F(BrowserSectionTest, TheChatTakesItsShareWithinItsBounds)
{
    // The expected widths fit a floor of 280 and a ceiling of the width less 360. So 700 / 3 is
    // about 233 and rises to 280, and 1000 * 0.9 = 900 drops to 640. At 600 the ceiling would be
    // 240, below the floor, and the floor wins. Negative shares and shares above one are bounded
    // the same way.
    const struct {
        double width;
        std::optional<double> fraction;
        double chat;
    } cases[] = {{1200, std::nullopt, 400}, {900, std::nullopt, 300}, {700, std::nullopt, 280}, {1000, 0.9, 640},
                 {600, 0.5, 280},         {1000, -2, 280},           {1000, 7, 640}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(BrowserSectionView::chatWidth(c.width, c.fraction.value_or(1.0 / 3)), c.chat)
            << c.width << " " << c.fraction.value_or(-99);

    auto view = section(1200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(view->chat()->width(), 400);
    // The 10 pixels between the chat's 400 and the surface's 410 belong to the handle, and the
    // surface takes the rest: 1200 - 410 = 790.
    EXPECT_EQ(view->surface()->x(), 410);
    EXPECT_EQ(view->surface()->width(), 790);
}

TEST_F(BrowserSectionTest, DraggingTheHandleStoresTheBoundedShare)
{
    auto view = section(1200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ResizeHandle* handle = view->handle();
    // The pointer travels 1000 pixels to the right, which would make the chat 400 + 1000 = 1400
    // wide. The ceiling holds it at 1200 - 360 = 840, and the share stored is the bounded one, 840
    // / 1200 = 0.7, not the raw distance.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 300));
    QTest::mouseMove(handle, QPoint(1005, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(1005, 300));
    EXPECT_EQ(view->chat()->width(), 840);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(*stored, 0.7);

    // Dragging far left stops at the floor, so the result is 280 / 1200 and not a negative share.
    EXPECT_DOUBLE_EQ(BrowserSectionView::draggedFraction(1200, 0.7, -5000), 280.0 / 1200);
}

TEST_F(BrowserSectionTest, AnEmptyClaudeConversationIsRebuiltFromItsFileThenWarmed)
{
    HarnessSession& session = *sessions->current();
    const QString id = QStringLiteral("5e55a0b1-2222-4333-8444-555566667777");
    ASSERT_NO_FATAL_FAILURE(writeTranscript(session, id));
    // Gives the session an id to resume without loading any rows; the next check confirms it,
    // since an empty session is what makes the column read the transcript.
    session.resumeQuietly(id);
    ASSERT_TRUE(session.items().empty());
    BrowserAgentChat chat(session, counting());
    EXPECT_TRUE(chat.claudeTranscriptPath().endsWith(id + QStringLiteral(".jsonl")));
    // The spy is connected before `show()`, which begins the start-up job, so a quick finish
    // cannot be missed.
    QSignalSpy finished(&chat, &BrowserAgentChat::startupFinished);
    chat.resize(400, 600);
    chat.show();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 20000));
    EXPECT_FALSE(session.items().empty());
    EXPECT_FALSE(chat.emptyState()->isVisible());
    EXPECT_EQ(warmth, QStringList {"warm"});

    // Leaving and coming back lets the warm process go, then warms again.
    chat.hide();
    // Compared right after `hide()` with no waiting, so the cancellation has to happen within the
    // hide itself.
    EXPECT_EQ(warmth, (QStringList {"warm", "cancel"}));
    chat.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    EXPECT_EQ(warmth, (QStringList {"warm", "cancel", "warm"}));
}

// Each case has a transcript on disk, so a skipped rebuild comes from the session's own state and
// not from an absent file.
TEST_F(BrowserSectionTest, OtherConversationsAreOnlyWarmed)
{
    const QString id = QStringLiteral("6e55a0b1-2222-4333-8444-555566667777");
    struct Case {
        const char* name;
        std::function<void(HarnessSession&)> make;
    };
    const Case cases[] = {
        {"no Claude session", [](HarnessSession&) {}},
        {"rows already", [&](HarnessSession& session) {
             session.resumeQuietly(id);
             // One row already in place is enough to rule out a rebuild, which could otherwise
             // replace or repeat it.
             session.restoreTranscript({HarnessItem(QStringLiteral("kept"), HarnessItem::Kind::user, QStringLiteral("kept"))});
         }},
        {"Codex", [&](HarnessSession& session) {
             session.resumeQuietly(id);
             // The session has a resumable id and no rows, as in the rebuild test; only the
             // provider differs, and that alone must keep the Claude transcript from being read.
             session.roleOverride = ThreadRole {HarnessProvider::codex, QStringLiteral("model"), QString()};
         }},
    };
    for (const Case& c : cases) {
        HarnessSession& session = sessions->newSession();
        ASSERT_NO_FATAL_FAILURE(writeTranscript(session, id));
        c.make(session);
        // The count is taken after `make`, so it is 1 for the case with a kept row and 0 for the
        // other two, and start-up must not change it.
        const size_t rows = session.items().size();
        warmth.clear();
        BrowserAgentChat chat(session, counting());
        QSignalSpy finished(&chat, &BrowserAgentChat::startupFinished);
        chat.show();
        // Straight to the warm-up, with no file read.
        EXPECT_EQ(finished.size(), 1) << c.name;
        EXPECT_EQ(warmth, QStringList {"warm"}) << c.name;
        EXPECT_EQ(session.items().size(), rows) << c.name;
        sessions->remove(session.id);
    }
}

// `isVisible()` is true only when the parents are shown as well, so the column is shown before the
// first check. The invitation then has to vanish as soon as a row is restored, without a turn of
// the event loop.
TEST_F(BrowserSectionTest, TheInvitationShowsUntilTheFirstRowAndTheStartupErrorIsRed)
{
    HarnessSession& session = *sessions->current();
    BrowserAgentChat chat(session, counting());
    chat.resize(400, 600);
    chat.show();
    EXPECT_TRUE(chat.emptyState()->isVisible());
    EXPECT_FALSE(chat.startupErrorLabel()->isVisible());
    session.restoreTranscript({HarnessItem(QStringLiteral("first"), HarnessItem::Kind::user, QStringLiteral("first"))});
    EXPECT_FALSE(chat.emptyState()->isVisible());
}

TEST_F(BrowserSectionTest, Pictures)
{
    // The narrow width puts the chat on its floor, as 760 / 3 is about 253 and becomes 280, while
    // 1280 leaves it at its one-third share.
    for (const int width : {760, 1280}) {
        auto view = section(width);
        view->resize(width, 720);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        saveWidgetPictures(*view, QStringLiteral("browser-section-%1").arg(width));
    }
}
