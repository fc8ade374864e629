// The design agent's chat column over a real workspace: the transcript
// rebuilt from Claude Code's file, the warm-up and its release, Escape, the
// invitation, the account line and the banner's place, and the plain back row.

#include "app/Views/DesignStudio/DesignAgentChat.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/DesignStudio/DesignAgentHeader.h"
#include "app/Views/DesignStudio/DesignSectionView.h"
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "app/Widgets/PaneChip.h"
#include "core/Host/LocalHost.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test starts from a design workspace in its own temporary folder, with one project made and
// selected and that project's current session at hand. chat() builds the column over them and
// passes callbacks that write into the fixture: the way back raises backs, warming and releasing
// add words to warmth. A test then drives the session, the widgets or the folder on disk and reads
// the outcome from the column and from those two records. The callbacks capture the fixture, so a
// column must be gone before the fixture is; a local in the test body is.
class DesignAgentChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Symlinks are resolved first: a temporary folder can be reached through one (on macOS
        // /var leads to /private/var), and paths are compared as plain strings later on.
        const QString work = QDir(folder.path()).canonicalPath();
        // This comes back as a reference from a static function, so the fixture keeps plain
        // pointers into it and deletes none of them.
        workspace = &DesignWorkspace::workspace(
            work, LocalHost::sharedHost(), QUuid::createUuid());
        QFuture<DesignProject> made = workspace->store().createWorkProject("Landing page", std::nullopt, QUuid::createUuid());
        // Making and selecting both finish later, and result() on an unfinished QFuture would
        // block this thread, so each is waited for before its outcome is used.
        ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
        QFuture<void> selected = workspace->selectWorkProject(made.result().id);
        ASSERT_TRUE(waitUntil([&] { return selected.isFinished(); }));
        sessions = workspace->selectedSessions();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them again.
        ASSERT_NE(sessions, nullptr);
        session = sessions->current();
    }

    // A null `with` gives the column without sessions, which has a plain back row for a header.
    // The session is handed over in both cases.
    std::unique_ptr<DesignAgentChat> chat(DesignAgentSessions* with, bool visible = true)
    {
        auto made = std::make_unique<DesignAgentChat>(*workspace, with, *session, visible, [this] { ++backs; },
                                                      counting());
        made->resize(420, 640);
        return made;
    }
    // Replaces warming and releasing with notes in a list, so a test sees how often each was asked
    // for and in which order, and these two calls start no engine.
    DesignAgentChat::Warmth counting()
    {
        return {[this](HarnessSession&) { warmth << QStringLiteral("warm"); },
                [this](HarnessSession&) { warmth << QStringLiteral("cancel"); }};
    }
    // Claude Code's transcript of Claude session `id`: a prompt and a reply.
    void writeTranscript(const QString& id)
    {
        const QString projects = home() + QStringLiteral("/.claude/projects/") + ClaudeSessionIndex::slug(session->projectPath);
        QDir().mkpath(projects);
        // The id goes into the name as it is, so "../../x" climbs out of the slug's folder and
        // then out of projects, and the file lands at .claude/x.jsonl under home.
        QFile file(projects + QLatin1Char('/') + id + QStringLiteral(".jsonl"));
        // ASSERT only returns from this helper, not from the test, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two lines of JSON, one record each, which become the two rows the rebuilding test
        // counts. A single arg() fills both "%1" places, since it replaces every occurrence of the
        // lowest marker.
        file.write(QStringLiteral(R"({"type":"user","uuid":"u1","timestamp":"2026-01-01T10:00:00Z","cwd":"%1",)"
                                  R"("message":{"role":"user","content":"Draw a pricing page"}})" "\n"
                                  R"({"type":"assistant","uuid":"a1","timestamp":"2026-01-01T10:00:05Z","cwd":"%1",)"
                                  R"("message":{"model":"m","content":[{"type":"text","text":"Three tiers coming up."}]}})" "\n")
                       .arg(session->projectPath)
                       .toUtf8());
    }

    QTemporaryDir folder;
    DesignWorkspace* workspace = nullptr;
    DesignAgentSessions* sessions = nullptr;
    HarnessSession* session = nullptr;
    // "warm" and "cancel" in the order they were called.
    QStringList warmth;
    int backs = 0;
};

} // namespace

TEST_F(DesignAgentChatTest, AnEmptyClaudeSessionIsRebuiltFromItsFileThenWarmed)
{
    const QString id = QStringLiteral("7e55a0b1-2222-4333-8444-555566667777");
    ASSERT_NO_FATAL_FAILURE(writeTranscript(id));
    session->resumeQuietly(id);
    ASSERT_EQ(session->provider(), HarnessProvider::claude);
    // Resuming quietly sets the id but brings no rows, and this emptiness is the precondition for
    // rebuilding from the file.
    ASSERT_TRUE(session->items().empty());
    auto view = chat(sessions);
    EXPECT_EQ(view->claudeTranscriptPath(), home() + QStringLiteral("/.claude/projects/")
                                                + ClaudeSessionIndex::slug(session->projectPath) + QLatin1Char('/') + id
                                                + QStringLiteral(".jsonl"));
    // The spy is attached before show(), because showing is what begins the startup and an earlier
    // signal would be lost.
    QSignalSpy finished(view.get(), &DesignAgentChat::startupFinished);
    view->show();
    // Nothing has been adopted yet right after show(), so the invitation stands until the rows
    // arrive.
    EXPECT_TRUE(view->emptyState()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 20000));
    EXPECT_EQ(session->items().size(), 2u);
    EXPECT_FALSE(view->emptyState()->isVisible());
    EXPECT_EQ(warmth, QStringList {"warm"});

    // Going away lets the warm process go.
    view.reset();
    // The extra parentheses keep the macro from splitting the list at its comma; the one-word list
    // above needs none.
    EXPECT_EQ(warmth, (QStringList {"warm", "cancel"}));
}

// Three sessions that must not be rebuilt from a Claude file: two belong to other engines and one
// has an id that is really a path.
TEST_F(DesignAgentChatTest, OtherEnginesAndForeignIdsAreOnlyWarmed)
{
    const QString id = QStringLiteral("8e55a0b1-2222-4333-8444-555566667777");
    // The cases run in order on one session, so what one sets is still there for the next. The
    // last therefore drops the role override to get back to Claude, leaving the id as the only
    // reason to refuse.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"Codex", [&] {
             session->resumeQuietly(id);
             session->roleOverride = ThreadRole {HarnessProvider::codex, QStringLiteral("model"), QString()};
         }},
        {"agy", [&] {
             session->resumeQuietly(id);
             session->roleOverride = ThreadRole {HarnessProvider::gemini, QStringLiteral("model"), QString()};
         }},
        {"a path for an id", [&] {
             session->roleOverride.reset();
             session->resumeQuietly(QStringLiteral("../../x"));
         }},
    };
    // The files really exist, so an attempt to read one would put rows in the session. Without
    // them the empty result below would prove nothing.
    ASSERT_NO_FATAL_FAILURE(writeTranscript(id));
    // Where "../../x" would lead.
    ASSERT_NO_FATAL_FAILURE(writeTranscript(QStringLiteral("../../x")));
    for (const auto& c : cases) {
        c.make();
        // The column of the round before added "cancel" when it went out of scope.
        warmth.clear();
        auto view = chat(sessions);
        QSignalSpy finished(view.get(), &DesignAgentChat::startupFinished);
        view->show();
        // Straight to the warm-up, with no file read.
        EXPECT_EQ(finished.size(), 1) << c.name;
        EXPECT_EQ(warmth, QStringList {"warm"}) << c.name;
        EXPECT_TRUE(session->items().empty()) << c.name;
    }
    // The session still carries the path-like id of the last case, and for that no transcript path
    // is given at all.
    EXPECT_TRUE(chat(sessions)->claudeTranscriptPath().isEmpty());
}

TEST_F(DesignAgentChatTest, ClosingBeforeTheParseEndsAdoptsNothingAndWarmsNothing)
{
    const QString id = QStringLiteral("9e55a0b1-2222-4333-8444-555566667777");
    ASSERT_NO_FATAL_FAILURE(writeTranscript(id));
    session->resumeQuietly(id);
    // The parse ends after the column went: a parse that ended before the show had
    // looked would be adopted at once.
    test::ThreadPoolHold hold;
    auto view = chat(sessions);
    view->show();
    view.reset();
    // Only now can the held parse run. Waiting for the pool lets it end, and processing events
    // then delivers whatever it queued for this thread, so a late result has its chance to be
    // adopted wrongly.
    ASSERT_TRUE(hold.release());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->items().empty());
    // Closing releases the engine even when it was never warmed, so "cancel" stands here without a
    // "warm" before it.
    EXPECT_EQ(warmth, QStringList {"cancel"});
}

TEST_F(DesignAgentChatTest, EscapeLeavesFromTheTranscriptOnly)
{
    auto view = chat(sessions);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // The message field may be either kind of Qt text editor, so both are tried.
    QWidget* field = view->composer()->findChild<QTextEdit*>();
    if (!field)
        field = view->composer()->findChild<QPlainTextEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    // Escape in the message field must not close the design while someone is writing.
    EXPECT_EQ(backs, 0);

    view->transcript()->setFocus();
    // Focus given to the transcript can end up on a widget inside it, so the key goes to whichever
    // widget holds it, or to the transcript if none does.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view->transcript();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(backs, 1);

    // A dialog over the window keeps the design open.
    QMessageBox sheet(QMessageBox::Information, QStringLiteral("Sheet"), QStringLiteral("Over the window"),
                      QMessageBox::Ok, view.get());
    sheet.setWindowModality(Qt::WindowModal);
    // show() rather than exec(), which would run its own loop and stop the test here.
    sheet.show();
    // Makes sure the sheet really is modal; otherwise the unchanged count would say nothing about
    // dialogs.
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    QTest::keyClick(view->transcript(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    sheet.hide();

    // A hidden section does not leave either.
    view->setSectionVisible(false);
    QTest::keyClick(view->transcript(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(DesignAgentChatTest, TheColumnsPartsInOrderAndTheInvitationUntilTheFirstRow)
{
    auto view = chat(sessions);
    view->show();
    ASSERT_NE(view->header(), nullptr);
    EXPECT_EQ(view->backRow(), nullptr);
    const QList<QLabel*> labels = view->emptyState()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Design together")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Shape screens, layouts, and motion together.")));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->startupErrorLabel()->isVisible());
    EXPECT_EQ(view->accountLabel()->text(), session->designAccountStatus());

    // Under the transcript: the account line, then the banner, the questions and the message box.
    const auto top = [&](QWidget* widget) { return widget->mapTo(view.get(), QPoint(0, 0)).y(); };
    EXPECT_LT(top(view->transcript()), top(view->accountLabel()));
    // Finds the layout that holds the account line directly, since indexOf gives -1 for a widget
    // that is not an item of that layout.
    QBoxLayout* bottom = nullptr;
    for (QBoxLayout* layout : view->findChildren<QBoxLayout*>())
        if (layout->indexOf(view->accountLabel()) >= 0)
            bottom = layout;
    ASSERT_NE(bottom, nullptr);
    // Places in the layout are compared rather than positions on screen, because a hidden banner
    // or question dock has no position worth reading.
    EXPECT_EQ(bottom->indexOf(view->accountLabel()), 0);
    EXPECT_EQ(bottom->indexOf(view->banner()), 1);
    EXPECT_EQ(bottom->indexOf(view->questionDock()), 2);
    EXPECT_EQ(bottom->indexOf(view->composer()), 3);

    // The column follows the session at once: neither the error nor the first row below is waited
    // for.
    session->setStartupError(QStringLiteral("claude could not start"));
    EXPECT_TRUE(view->startupErrorLabel()->isVisible());
    EXPECT_EQ(view->startupErrorLabel()->text(), QStringLiteral("claude could not start"));
    session->restoreTranscript({HarnessItem(QStringLiteral("first"), HarnessItem::Kind::user, QStringLiteral("first"))});
    EXPECT_FALSE(view->emptyState()->isVisible());
}

TEST_F(DesignAgentChatTest, AtTheLeastColumnWidthTheInvitationStaysInsideTheColumn)
{
    auto view = chat(sessions);
    view->resize(280, 640);
    view->show();
    QLabel* line = nullptr;
    for (QLabel* label : view->emptyState()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Shape screens, layouts, and motion together."))
            line = label;
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(waitUntil([&] { return line->isVisible() && line->width() > 0; }));
    const QRect shown(line->mapTo(view.get(), QPoint()), line->size());
    EXPECT_TRUE(view->rect().contains(shown)) << shown.x() << "," << shown.width();
    // Lying inside the column is not enough: a label squeezed under its least width, or lower than
    // its wrapped lines need, would still cut its text.
    EXPECT_GE(line->width(), line->minimumSizeHint().width()) << "every line is shown whole";
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    saveWidgetPictures(*view, QStringLiteral("design-agent-chat-least"));
}

// At the column's least width the chips keep only their symbols so the design's name shows whole;
// with room enough they have their labels again.
TEST_F(DesignAgentChatTest, AtTheLeastColumnWidthTheChipsGiveWayToTheName)
{
    auto view = chat(sessions);
    // Taken from the section view's own constant, so the test follows when that minimum changes.
    view->resize(int(DesignSectionView::chatMinimum), 640);
    view->show();
    DesignAgentHeader* header = view->header();
    ASSERT_NE(header, nullptr);
    const QLabel* name = header->nameLabel();
    ASSERT_TRUE(waitUntil([&] { return name->isVisible() && name->width() > 0; }));
    // The project was made as "Landing page" and is shown in lower case with a hyphen.
    EXPECT_EQ(name->text(), QStringLiteral("landing-page"));
    EXPECT_EQ(header->sessionsChip()->chip()->label(), QString());
    EXPECT_EQ(header->newChip()->chip()->label(), QString());
    // With the labels gone, the accessible names still tell a screen reader what the chips do.
    EXPECT_EQ(header->sessionsChip()->accessibleName(), QStringLiteral("Design sessions"));
    EXPECT_EQ(header->newChip()->accessibleName(), QStringLiteral("New design session"));
    const QRect chip(header->newChip()->mapTo(view.get(), QPoint()), header->newChip()->size());
    EXPECT_TRUE(view->rect().contains(chip));
    saveWidgetPictures(*view, QStringLiteral("design-agent-chat-header-least"));

    view->resize(420, 640);
    // The same column is widened, so folding has to be undone by a resize and not just decided
    // when it is built.
    ASSERT_TRUE(waitUntil([&] { return header->newChip()->chip()->label() == QStringLiteral("New"); }));
    EXPECT_EQ(header->sessionsChip()->chip()->label(), QStringLiteral("Sessions"));
    EXPECT_TRUE(waitUntil([&] { return name->text() == QStringLiteral("landing-page"); }));
    saveWidgetPictures(*view, QStringLiteral("design-agent-chat-header"));
}

TEST_F(DesignAgentChatTest, WithoutSessionsTheHeaderIsABackRowWithTheDesignsName)
{
    auto view = chat(nullptr);
    view->show();
    // The header and the back row exclude each other; with sessions it is the back row that is
    // null.
    EXPECT_EQ(view->header(), nullptr);
    ASSERT_NE(view->backRow(), nullptr);
    EXPECT_EQ(view->backRowName()->text(), workspace->store().selectedProject()->name);
    QPushButton* back = view->backRow()->findChild<QPushButton*>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("Back to Projects"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(DesignAgentChatTest, WhileTheDesignsFolderIsGoneTheComposerIsOffAndTheEngineStopped)
{
    auto column = chat(sessions);
    column->show();
    ASSERT_TRUE(column->composer()->isEnabled());
    ASSERT_FALSE(session->goneDesignFolder());
    // This local hides the fixture's temporary folder of the same name: here it is the path the
    // session works in.
    const QString folder = session->workingPath();
    const QString away = folder + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(folder, away));
    // Nothing tells the column about the rename, so it has to notice the missing folder by itself,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !column->composer()->isEnabled(); })) << "the composer still sends";
    EXPECT_TRUE(session->goneDesignFolder());
    EXPECT_FALSE(session->isBusy());
    EXPECT_EQ(session->prewarm(), nullptr) << "a warm engine kept waiting in the missing folder";
    saveWidgetPictures(*column, QStringLiteral("design-agent-chat-folder-gone"));
    // The folder back, the composer is too.
    ASSERT_TRUE(QDir().rename(away, folder));
    // The same column recovers without being rebuilt.
    ASSERT_TRUE(waitUntil([&] { return column->composer()->isEnabled(); }));
}
