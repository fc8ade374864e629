/*
 * Moves conversations between account homes and checks what is left behind when a step fails. A
 * switch first checks its request, then stops the turn, archives the conversation, copies the
 * engine's session file if it can, and commits. The first tests drive these steps directly with
 * callbacks that record their order, and a later one goes through a real harness session with its
 * account pin, session id and note. When the session file cannot be brought along, the switch
 * still succeeds and carries a summary instead, which the last test predicts from the files in a
 * home.
 */
#include "tests/app/Harness/AccountsFixture.h"

#include "core/Sessions/EngineSessionDiscovery.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;
using Outcome = SessionProfileSwitch::Outcome;

namespace {

// A failing ASSERT ends only this helper and not the test that called it, so the caller goes on
// with the failure recorded. The file is flushed and closed when it goes out of scope.
void writeSwitchFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SessionProfileSwitchTest : public HarnessAccounts {
protected:
    // A Claude transcript of session `id` in `home` for the project folder.
    QString writeClaudeSession(const QString& home, const QString& id) const
    {
        // The project folder's slug is part of the path, so a session is found only for the
        // project it was written for.
        const QString path =
            home + "/projects/" + EngineSessionDiscovery::claudeSlug(projectPath()) + "/" + id + ".jsonl";
        // The newline is a separate literal because a raw string would keep the backslash and the
        // n as two characters.
        writeSwitchFile(path, QString(R"({"type":"user","cwd":"%1"})" "\n").arg(projectPath()).toUtf8());
        return path;
    }

    // A request that passes the preflight: the target exists, no turn is running and no model is
    // named. Tests change single fields to provoke one refusal. The fixed summary text makes the
    // fallback outcome easy to compare.
    SessionProfileSwitch::Request request(const std::optional<QString>& cliID, const QString& source,
                                          const QString& target) const
    {
        SessionProfileSwitch::Request r;
        r.provider = HarnessProvider::claude;
        r.cliID = cliID;
        r.source = {HarnessProvider::claude, source, std::nullopt, std::nullopt};
        r.target.home = {HarnessProvider::claude, target, personalAccount, QStringLiteral("Personal")};
        r.target.exists = true;
        r.projectPath = projectPath();
        r.summary = QStringLiteral("the summary");
        return r;
    }

    // Runs a switch whose steps record that they ran; answers the outcome or the error's text.
    std::variant<Outcome, QString> runSwitch(const SessionProfileSwitch::Request& r,
                                             const SessionProfileSwitch::Commit& commit = [](const Outcome&) {})
    {
        // Several switches run within one test, so each starts with an empty record.
        steps.clear();
        return settled(SessionProfileSwitch::run(
            r,
            [this] {
                steps << "stop";
                // Stopping is asynchronous in the interface. A future that is already finished
                // lets the run go straight on to the archive step.
                return QtFuture::makeReadyFuture();
            },
            [this] { steps << "archive"; },
            [this, commit](const Outcome& outcome) {
                // Recorded before the callback, so a commit that throws still shows that it was
                // reached.
                steps << "commit";
                commit(outcome);
            },
            QCoreApplication::instance()));
    }

    QStringList steps;
};

} // namespace

TEST_F(SessionProfileSwitchTest, PreflightSaysWhatStandsInTheWay)
{
    using Target = SessionProfileSwitch::Target;
    const EngineSessionHome work {HarnessProvider::codex, "/h/work", workAccount, QStringLiteral("Work")};
    // A home without a name is called "Default" in the sign-in message but "That account" when it
    // no longer exists.
    const EngineSessionHome unnamed {HarnessProvider::codex, "/h/default", std::nullopt, std::nullopt};
    struct Case {
        Target target;
        QString model;
        bool running;
        bool confirmed;
        std::optional<QString> failure;
    };
    // The target's values are the home, whether it exists, whether it is signed in, and its
    // models. Only a definite no refuses: an unknown sign-in passes, and so does gpt-x when the
    // model list is unknown. With the list {gpt-5} the same gpt-x is refused, while an empty model
    // name passes.
    const Case cases[] = {
        {Target {unnamed, false, true, {}}, "", false, false,
         "That account no longer exists. Choose another account."},
        {Target {work, false, true, {}}, "", false, false, "The Work account no longer exists. Choose another account."},
        {Target {unnamed, true, false, {}}, "", false, false, "Sign in to Default before switching this conversation."},
        {Target {work, true, std::nullopt, QSet<QString> {"gpt-5"}}, "gpt-x", false, false,
         "gpt-x isn’t available on Work. Choose another model, then switch."},
        {Target {work, true, std::nullopt, QSet<QString> {"gpt-5"}}, "", false, false, std::nullopt},
        {Target {work, true, std::nullopt, std::nullopt}, "gpt-x", false, false, std::nullopt},
        {Target {work, true, true, {}}, "", true, false, "Confirm the account switch before stopping a running turn."},
        {Target {work, true, true, {}}, "", true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SessionProfileSwitch::Request r;
        r.provider = HarnessProvider::codex;
        r.target = c.target;
        r.model = c.model;
        r.isRunning = c.running;
        r.confirmed = c.confirmed;
        // Stays unset when the preflight throws nothing, which is how the table writes a request
        // that passes.
        std::optional<QString> failure;
        try {
            SessionProfileSwitch::preflight(r);
        } catch (const SessionProfileSwitch::Failure& error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, c.failure) << c.failure.value_or("passes").toStdString();
    }

    // A running, unconfirmed turn is refused before anything is stopped.
    SessionProfileSwitch::Request running = request("s1", dir.path() + "/a", dir.path() + "/b");
    running.isRunning = true;
    EXPECT_EQ(runSwitch(running), (std::variant<Outcome, QString> {
                                      QString("Confirm the account switch before stopping a running turn.")}));
    // Not even the stop step ran, so the refused switch left the running turn alone.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(SessionProfileSwitchTest, TheRunCopiesTheSessionOrFallsBackToTheSummary)
{
    const QString source = dir.path() + "/a";
    const QString target = dir.path() + "/b";
    writeClaudeSession(source, "s1");
    // A second name for the source folder, used below to switch from a home to itself.
    QFile::link(source, dir.path() + "/a-link");
    const QString copied =
        target + "/projects/" + EngineSessionDiscovery::claudeSlug(projectPath()) + "/s1.jsonl";

    // Without a session id there is nothing to copy, yet the three steps still run in full and in
    // order. Only the outcome differs.
    EXPECT_EQ(runSwitch(request(std::nullopt, source, target)),
              (std::variant<Outcome, QString> {Outcome::withSummary("the summary")}));
    EXPECT_EQ(steps, (QStringList {"stop", "archive", "commit"}));
    EXPECT_FALSE(QFileInfo::exists(target)) << "nothing is copied without a session";

    // The homes are compared by where they lead and not by their spelling. The session is already
    // in place, so it carries on natively.
    EXPECT_EQ(runSwitch(request("s1", source, dir.path() + "/a-link")),
              (std::variant<Outcome, QString> {Outcome::native()}))
        << "the same home through a link";
    // No transcript was written for s2. The failed copy turns into the summary outcome and does
    // not reach the caller as an error.
    EXPECT_EQ(runSwitch(request("s2", source, target)),
              (std::variant<Outcome, QString> {Outcome::withSummary("the summary")}))
        << "a transfer that fails is no error";
    EXPECT_FALSE(QFileInfo::exists(copied));

    EXPECT_EQ(runSwitch(request("s1", source, target)), (std::variant<Outcome, QString> {Outcome::native()}));
    EXPECT_TRUE(QFileInfo::exists(copied)) << "the copy stays after a commit";
    // Clears away the successful copy. Otherwise the next switch would find its target file
    // already there, and the check after it would not show whether the rollback works.
    QDir(target).removeRecursively();

    // The copy is made before the commit, so a commit that throws has a file to undo. Its own
    // error text is what the caller gets.
    EXPECT_EQ(runSwitch(request("s1", source, target), [](const Outcome&) { throw Error("No commit."); }),
              (std::variant<Outcome, QString> {QString("No commit.")}));
    EXPECT_FALSE(QFileInfo::exists(copied)) << "a failed commit takes the copy back";

    // A failing archive step ends the run before anything is copied.
    steps.clear();
    // Calls the switch directly because runSwitch has an archive step that cannot fail. The stop
    // step records nothing here, so an empty list afterwards means that the commit was not
    // reached.
    const auto archived = settled(SessionProfileSwitch::run(
        request("s1", source, target), [] { return QtFuture::makeReadyFuture(); },
        [] { throw SessionProfileSwitch::Failure::archiveFailed("disk full"); },
        [this](const Outcome&) { steps << "commit"; }, QCoreApplication::instance()));
    EXPECT_EQ(archived, (std::variant<Outcome, QString> {
                            QString("Could not save this conversation before switching: disk full")}));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copied));
}

TEST_F(SessionProfileSwitchTest, AConversationMovesWithItsNoteOrComesBackWhole)
{
    HarnessSession& session = make();
    // The id, the pin to Personal and the transcript in that account's home belong together: with
    // one of them missing the session could not be found and the move would fall back to the
    // summary.
    session.setClaudeSessionID("s1");
    session.profileState.profiles.insert("claude", personalAccount);
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Port the parser")});
    writeClaudeSession(accountHome("claude", "Personal"), "s1");
    const QString copied = accountHome("claude", "Work") + "/projects/"
        + EngineSessionDiscovery::claudeSlug(projectPath()) + "/s1.jsonl";

    // The default step throws after the copy: the copy goes, the pin and the id come back.
    const SessionProfileSwitch::State before = session.profileState;
    const auto failed = settled(session.switchProfile(HarnessSession::profileTarget(HarnessProvider::claude,
                                                                                    workAccount),
                                                      false, std::nullopt, [] { throw Error("Not saved."); }));
    EXPECT_EQ(std::get<QString>(failed), "Not saved.");
    EXPECT_FALSE(QFileInfo::exists(copied));
    // The whole state is compared, not just the pin, so anything else the failed switch had
    // changed in it would show up too.
    EXPECT_EQ(session.profileState, before);
    EXPECT_EQ(session.claudeSessionID(), "s1");

    // The same move again, now with a step that succeeds. It also shows that the rollback left the
    // conversation fit for another try.
    const auto moved = settled(session.switchProfile(HarnessSession::profileTarget(HarnessProvider::claude,
                                                                                   workAccount),
                                                     false, std::nullopt, [] {}));
    EXPECT_EQ(std::get<Outcome>(moved), Outcome::native());
    EXPECT_EQ(rows(session).last(), "note:Continuing on Work.");
    EXPECT_EQ(session.profileState.profiles.value("claude"), workAccount);
    ASSERT_TRUE(session.profileState.transcriptPaths);
    // The conversation now points at the copy in the Work home, so its transcript is no longer
    // looked up under Personal.
    EXPECT_EQ(session.profileState.transcriptPaths->value("claude"), copied);

    // Without a session of its engine the move to Default opens a fresh one with the summary.
    HarnessSession& fresh = make();
    fresh.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Port the parser")});
    // Leaving out the account means the Default home. No session id was set on this conversation,
    // so the summary is the only way to carry it over.
    const auto summary = settled(fresh.switchProfile(HarnessSession::profileTarget(HarnessProvider::claude,
                                                                                   std::nullopt),
                                                     false, std::nullopt, [] {}));
    // Only the kind is compared, because the summary's text is built from the conversation.
    EXPECT_EQ(std::get<Outcome>(summary).kind, Outcome::Kind::summary);
    EXPECT_EQ(rows(fresh).last(), "note:Started a new session on Default with a summary of this conversation. The "
                                  "full history stays here.");
}

TEST_F(SessionProfileSwitchTest, WhetherAMoveWillNeedTheSummary)
{
    const QString claudeHome = dir.path() + "/claude-home";
    writeClaudeSession(claudeHome, "s1");
    const EngineSessionHome claude {HarnessProvider::claude, claudeHome, std::nullopt, std::nullopt};
    const QString agyHome = dir.path() + "/agy-home";
    const QString store = agyHome + "/.gemini/antigravity-cli";
    writeSwitchFile(store + "/brain/conv-1/.system_generated/logs/transcript.jsonl", "{}\n");
    writeSwitchFile(store + "/conversations/conv-1.db", "db");
    const EngineSessionHome agy {HarnessProvider::gemini, agyHome, std::nullopt, std::nullopt};
    // SQLite keeps writes that are not yet merged into the database in a file with this suffix. A
    // copy of the database file alone would lack them, which is why such a log calls for the
    // summary.
    const QString wal = store + "/conversations/conv-1.db-wal";
    struct Case {
        const char* name;
        HarnessProvider provider;
        std::optional<QString> cliID;
        EngineSessionHome home;
        // Unset means no log file at all, while an empty value creates one of zero bytes. Both
        // count as fully merged, so the session can move as it is.
        std::optional<QByteArray> wal;
        bool summary;
    };
    const Case cases[] = {
        {"no session yet", HarnessProvider::claude, std::nullopt, claude, {}, true},
        {"a session found", HarnessProvider::claude, "s1", claude, {}, false},
        {"a session not in that home", HarnessProvider::claude, "s9", claude, {}, true},
        {"agy without a log", HarnessProvider::gemini, "conv-1", agy, {}, false},
        {"agy with an empty log", HarnessProvider::gemini, "conv-1", agy, QByteArray(), false},
        {"agy with unmerged writes", HarnessProvider::gemini, "conv-1", agy, QByteArray("pages"), true},
    };
    for (const Case& c : cases) {
        // The cases share one home, so a log left by the case before would decide the next one.
        QFile::remove(wal);
        if (c.wal)
            writeSwitchFile(wal, *c.wal);
        EXPECT_EQ(SessionProfileSwitch::predictsSummary(c.provider, c.cliID, c.home, projectPath()), c.summary)
            << c.name;
    }
}
