// Every file the program keeps, damaged one at a time as a crash, a full disk
// or a stray editor leaves it, then read by its store as the program's start
// reads it: the other files keep every byte, the damaged one is kept aside
// (or left as it is) and never written over, and the store says where, once.

#include "app/Agent/DesignTeamRunner.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/HostRecordFile.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "app/Brisenta/BrisentaBrief.h"
#include "app/Storage/StorageStore.h"
#include "app/Store/ProjectStore.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PhoneAPI/DailyDigestStore.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneChats.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Views/Accounts/AccountsView.h"
#include "app/Views/BrowserSurface/ProfileMenu.h"
#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebRegistry.h"
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Brisenta/BrisentaPages.h"
#include "core/Design/DesignSelection.h"
#include "core/Design/DesignTeam.h"
#include "core/Foundation/Defaults.h"
#include "core/Harness/EngineTurnQueue.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/Models/AppPaths.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Storage/StorageScanSummary.h"
#include "core/Tasks/TaskFile.h"
#include "core/Usage/UsageScanner.h"
#include "core/Web/BrowserStore.h"
#include "tests/app/PhoneAPI/PhoneHandlerCall.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

enum class Damage { garbage, cutInHalf, empty, otherShape, invalidUtf8 };

const char* name(Damage damage)
{
    switch (damage) {
    case Damage::garbage: return "garbage";
    case Damage::cutInHalf: return "cut in half";
    case Damage::empty: return "empty";
    case Damage::otherShape: return "JSON of the other shape";
    case Damage::invalidUtf8: return "invalid UTF-8";
    }
    return "";
}

QByteArray damaged(const QByteArray& good, Damage damage)
{
    switch (damage) {
    case Damage::garbage: return "\x01{\"garbage\": [1,2";
    case Damage::cutInHalf: return good.left(good.size() / 2);
    case Damage::empty: return {};
    case Damage::otherShape: return good.trimmed().startsWith('[') ? "{}" : "[]";
    case Damage::invalidUtf8: return "half a sentence \xff\xfe and the rest";
    }
    return {};
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QStringList keptAside(const QString& path)
{
    const QFileInfo info(path);
    return QDir(info.path()).entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::Hidden);
}

// A value of the user settings damaged as a stray write leaves it: text in
// place of its data, or its data cut or of the other shape.
QVariant damagedValue(const QByteArray& good, Damage damage)
{
    if (damage == Damage::garbage)
        return QString::fromLatin1(damaged(good, damage));
    return damaged(good, damage);
}

// The keys a settings value was kept aside under.
QStringList keptAsideValues(const QString& key)
{
    return Defaults::standard().keys().filter(QRegularExpression("^" + QRegularExpression::escape(key) + "\\.unreadable-"));
}

// One file of the program: where it is, what it holds when sound, the
// damages it can suffer, and its store's read, which answers what the
// person is told.
struct StoredFileRow {
    const char* store;
    QString path;
    QByteArray good;
    std::vector<Damage> damages;
    std::function<QString()> start;
    // Left as it is and read-only for the run, instead of kept aside.
    bool leftInPlace = false;
    // A value of the user settings instead of a file (`path` unused): `good`
    // is its data, and the rest of the settings stay sound.
    QString key = {};
};

const QUuid projectID("{5E55A000-0000-4000-8000-000000000001}");
const QString recordID = QStringLiteral("0A0B0C0D-0000-4000-8000-0000000000C1");
const QUuid conversationID("{0A0B0C0D-0000-4000-8000-0000000000D1}");

QString archiveFolder() { return QDir::homePath() + "/archive"; }

// What the program logged while `run` ran.
QString logged(const std::function<void()>& run)
{
    static QStringList lines;
    lines.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { lines << line; });
    run();
    qInstallMessageHandler(before);
    return lines.join('\n');
}

QString startArchive()
{
    SessionArchive archive(projectID, QDir::homePath(), archiveFolder(), Defaults::standard(),
                           [] { return std::vector<EngineSessionHome> {}; });
    archive.open();
    test::waitUntil([&] { return archive.refreshTask().isFinished(); });
    archive.savedTranscript(recordID);
    archive.flush();
    QStringList told = archive.unreadableCopies;
    if (archive.unreadableIndex)
        told.prepend(*archive.unreadableIndex);
    return told.join(", ");
}

const QUuid designID("{0A0B0C0D-0000-4000-8000-0000000000F1}");

QString designRoot() { return QDir::homePath() + "/atlas/.mirovanti/design/sign-in"; }

// A database as its store leaves it after a run, made once in a folder of its own.
QByteArray madeDatabase(const QString& name, const std::function<void(const QString& path)>& make)
{
    const QString path = QDir::homePath() + "/made/" + name;
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).path());
        make(path);
    }
    return bytesOf(path);
}

// A file of a board of one task as the board writes it ("plan.json" or the
// task's), made once in a project of its own.
QByteArray madeBoardFile(const QString& name)
{
    const TaskFile board(QDir::homePath() + "/made/board");
    if (!QFile::exists(board.tasksDirectoryPath() + "/plan.json")) {
        TaskPlan plan;
        plan.goal = "Ship the sign-in";
        plan.phases.emplace_back("P1", "Forms", QString(),
                                 std::vector<ProjectTask> {ProjectTask("T1", "Sign-in form")});
        board.write(plan);
    }
    return bytesOf(board.tasksDirectoryPath() + "/" + name);
}

// The name the board gives the file of its one task.
QString madeTaskFileName()
{
    madeBoardFile("plan.json");
    const QStringList names = QDir(TaskFile(QDir::homePath() + "/made/board").tasksDirectoryPath())
                                  .entryList({"*.json"}, QDir::Files);
    for (const QString& name : names)
        if (name != "plan.json")
            return name;
    return {};
}

// What the board says when it is read.
QString boardReadError(const QString& root)
{
    try {
        TaskFile(root).read();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// What the browser's profile menu says as it first opens.
QString profileMenuNotice()
{
    BrowserProfiles profiles(Defaults::standard());
    AppSettings settings(Defaults::standard());
    WebRegistry registry(profiles, QDir::homePath() + "/WebProfiles");
    GlobalBrowser browser(registry, profiles, settings);
    QWidget chip;
    ProfileMenu menu(profiles, browser, &chip);
    menu.toggle();
    QStringList told;
    for (const QLabel* notice : menu.menu()->findChildren<QLabel*>("unreadableNotice"))
        told << notice->text();
    return told.join(' ');
}

// Without projects: a rebuilt digest needs no engine.
DailyDigestStore::Options digests()
{
    return {.directory = QDir::homePath() + "/daily", .projects = [] { return std::vector<Project> {}; }};
}

std::vector<StoredFileRow> rows()
{
    const std::vector<Damage> json = {Damage::garbage, Damage::cutInHalf, Damage::empty, Damage::otherShape};
    const std::vector<Damage> values = {Damage::garbage, Damage::cutInHalf, Damage::otherShape};
    const QString home = QDir::homePath();
    return {
        // An empty settings file holds no settings, as QSettings reads it.
        {"settings", Defaults::domainPath("dev.mirovanti.DamageTable"), R"({"appAppearance": "dark", "sidebarWidth": 240})",
         {Damage::garbage, Damage::cutInHalf, Damage::otherShape},
         [] { return Defaults("dev.mirovanti.DamageTable").unreadableFile; }},
        {"projects", home + "/projects.json",
         R"({"projects": [{"id": "5E55A000-0000-4000-8000-000000000001", "name": "Atlas", "path": "/tmp/atlas"}]})", json,
         [home] { return ProjectStore(home + "/projects.json").loadFailure().value_or(QString()); }, true},
        {"hosts", home + "/hosts.json", R"([{"id": "build-box", "name": "Build box", "host": "build.example"}])", json,
         [home] {
             QString aside;
             HostRecordFile::load(home + "/hosts.json", &aside);
             return aside;
         }},
        {"session index", archiveFolder() + "/index.json",
         // As the archive writes it, since every start writes it again.
         R"([{"cliID":"c1","created":0.0,"engine":"claude","hasCopy":true,"id":"0A0B0C0D-0000-4000-8000-0000000000C1",)"
         R"("isClosed":false,"lastActivity":0.0,"origin":"pane","turns":1}])",
         json, startArchive},
        {"transcript copy", SessionArchive::copyURL(recordID, archiveFolder()),
         R"([{"id": "u1", "kind": "user", "text": "run the echo"}])", json, startArchive},
        {"disk scan summary", home + "/storage/summary.json", StorageScanSummary {}.json(), json,
         [home] {
             StorageStore::Options options;
             options.folder = home + "/storage";
             options.home = home;
             return StorageStore(options).error().value_or(QString());
         }},
        {"turn journal", AppPaths::support("engine/" + uuidText(conversationID) + "/turns.json"),
         QByteArray::fromStdString(Json::array({EngineTurn {.id = QUuid("{0A0B0C0D-0000-4000-8000-0000000000E1}"), .prompt = "run the echo"}.toJson()}).dump()),
         json,
         [] { return HarnessSession(projectID, QDir::homePath(), conversationID).unreadableNotice; }},
        {"panel chats", AgentChatArchive::path(),
         QByteArray::fromStdString(AgentChatArchive::encode({{"panel:notes", AgentChat::Saved {.provider = "claude"}}}).dump()),
         json,
         [] {
             AgentChatArchive::forget();
             AgentChatArchive::entry("panel:notes");
             return AgentChatArchive::takeUnreadable();
         }},
        // Text: only bytes that are no UTF-8 damage it. No view shows memory
        // (the agents read it), so the log is where it is said.
        {"memory entry", home + "/atlas/.mirovanti/memory/decisions/sign-in.md",
         "---\nid: sign-in\ntitle: Sign in by mail\nstatus: active\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nBody\n",
         {Damage::invalidUtf8},
         [home] {
             return logged([home] {
                 std::vector<MemoryEntry> loaded {MemoryEntry {}};
                 EXPECT_NO_THROW(loaded = MemoryStore::load(home + "/atlas", LocalHost::shared()));
                 EXPECT_TRUE(loaded.empty());
             });
         }},
        {"canvas pages", home + "/atlas/" + BrisentaPagesDoc::file(),
         R"({"pages": [{"id": "pA1B2C3D", "name": "Onboarding"}], "assign": {"Home.tsx": "pA1B2C3D"}, "lastHint": {}})",
         json,
         [home] {
             QString keptAs;
             EXPECT_EQ(BrisentaPagesDoc::load(home + "/atlas", &keptAs), BrisentaPagesDoc());
             return keptAs;
         }},
        // Text, read only by its sheet and the design agent: left for the
        // person until they type a new one.
        {"canvas brief", home + "/atlas/" + BrisentaBrief::projectFile, "# Atlas\nA calm sign-in.\n",
         {Damage::invalidUtf8},
         [home] {
             const BrisentaBriefPanel sheet({"p1", "Atlas", home + "/atlas"});
             return sheet.notice()->isVisibleTo(&sheet) ? sheet.notice()->text() : QString();
         },
         true},
        {"unsent draft", AppPaths::support("engine/" + uuidText(conversationID) + "/draft.txt"), "Fix the login form",
         {Damage::invalidUtf8},
         [] {
             HarnessSession conversation(projectID, QDir::homePath(), conversationID);
             EXPECT_EQ(conversation.draft(), QString());
             return conversation.unreadableNotice;
         }},
        // The app-level design list, rebuilt from the design folders.
        {"design list", home + "/design/projects.json",
         R"({"current": "0A0B0C0D-0000-4000-8000-0000000000F1", )"
         R"("projects": [{"id": "0A0B0C0D-0000-4000-8000-0000000000F1", "name": "Sign in"}]})",
         json,
         [home] {
             QDir().mkpath(home + "/design/projects/" + uuidText(designID));
             const DesignProjectStore store(home + "/design");
             EXPECT_EQ(store.projects().size(), 1u);
             return store.unreadableNotice().value_or(QString());
         }},
        // A design of the project's catalog, which git may hold: left as it
        // is and left out of the list, which names its folder.
        {"design", designRoot() + "/design.json",
         DesignMetadata {.id = designID, .name = "sign-in", .created = QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                         .updated = QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}.encoded(),
         json,
         [home] {
             const std::shared_ptr<ProjectHost> machine(&LocalHost::shared(), [](ProjectHost*) {});
             DesignProjectStore store(home + "/atlas", machine, projectID);
             const QFuture<void> listed = store.reload();
             EXPECT_TRUE(test::waitUntil([&] { return listed.isFinished(); }));
             EXPECT_TRUE(store.projects().empty());
             return store.unreadableNotice().value_or(QString());
         },
         true},
        // The agents' copy of the project's design link, which the project
        // record holds too: kept aside and written again from it at the next
        // link. No view shows the file, so the log is where it is said.
        {"design selection", DesignSelection::fileURL(home + "/atlas"),
         DesignSelection::encoded(DesignSelection::Choice {designID, {}}), json,
         [home] {
             return logged(
                 [home] { DesignSelection::record(DesignSelection::Choice {designID, {}}, home + "/atlas"); });
         }},
        {"design selection map", home + "/design/selection.json",
         R"({"5E55A000-0000-4000-8000-000000000001": "/tmp/atlas/design"})", json,
         [home] {
             return logged(
                 [home] { DesignSelection::record(home + "/atlas", projectID, home + "/design/selection.json"); });
         }},
        {"design jobs", designRoot() + "/" + DesignJobs::file, "[]", json,
         [] {
             DesignTeamRunner runner;
             runner.load(designRoot());
             return runner.unreadableNotice(designRoot()).value_or(QString());
         }},
        {"design canvas database", home + "/brisenta/app.db",
         madeDatabase("app.db", [](const QString& path) {
             BrisentaStore(path).upsertProject({{"id", "c1"}, {"name", "Atlas"}, {"path", "/tmp/atlas"}});
         }),
         {Damage::garbage, Damage::cutInHalf},
         [home] {
             const BrisentaStore store(home + "/brisenta/app.db");
             EXPECT_TRUE(store.isOpen());
             EXPECT_TRUE(store.projects().empty());
             return store.unreadableNotice().value_or(QString());
         }},
        // A cache: it rebuilds from the project's files and no view shows
        // it, so the log is where it is said.
        {"retrieval cache", CodebaseRAGIndex::cacheURL(home + "/atlas"),
         QByteArray::fromStdString(Json {{"schema", 8},
                                         {"embedderID",
                                          CodebaseRAGIndex::make(home + "/atlas")->embedderID().toStdString()},
                                         {"chunks", Json::array()},
                                         {"fingerprints", Json::object()}}
                                       .dump()),
         json,
         [home] { return logged([home] { CodebaseRAGIndex::make(home + "/atlas")->loadIfNeeded(); }); }},
        // What the scanner read and has yet to share: no view shows it, so
        // the log says where it was kept, and sharing starts again from now.
        {"usage scanner state", home + "/usage-analytics/state.json",
         UsageScanState {.boundary = 5, .owner = "me"}.toJson(), json,
         [home] {
             return logged([home] {
                 UsageScanner scanner(home + "/usage-analytics/state.json");
                 EXPECT_NO_THROW(scanner.batch({}, 5, "me", {}));
             });
         }},
        {"browsing history", home + "/browser.sqlite",
         madeDatabase("browser.sqlite",
                      [](const QString& path) { BrowserStore(path).record("https://example.com/", "Example"); }),
         {Damage::garbage, Damage::cutInHalf},
         [home] { return BrowserStore(home + "/browser.sqlite").lastImportSummary().value_or(QString()); }},
        // In the project, where git may hold it: left for the person, and
        // the board shows this error and takes no edit until it reads.
        {"task board", home + "/atlas/.mirovanti/tasks/plan.json", madeBoardFile("plan.json"), json,
         [home] { return boardReadError(home + "/atlas"); }, true},
        {"task", home + "/atlas/.mirovanti/tasks/" + madeTaskFileName(), madeBoardFile(madeTaskFileName()), json,
         [home] { return boardReadError(home + "/atlas"); }, true},
        // A write cut off leaves it; no view shows it (the board is left as
        // it is), so the log says where. Another project's, so that reading
        // the board above does not put it back.
        {"task journal", home + "/beacon/.mirovanti/tasks/.journal", R"({"files": []})", json,
         [home] {
             return logged([home] { EXPECT_NO_THROW(TaskFile(home + "/beacon").read()); });
         }},
        // Values of the user settings: the store's start copies a damaged one
        // to "<key>.unreadable-<time>" before a fresh one replaces it.
        {"Claude accounts", {},
         dumpJson({{"profiles", Json::array({{{"id", "0A0B0C0D-0000-4000-8000-0000000000A1"}, {"name", "Work"},
                                               {"tint", "green"}, {"configDirectory", "~/.claude-work"}}})}}),
         values,
         [home] {
             ClaudeProfiles profiles(Defaults::standard());
             ProjectStore projects(home + "/no-projects/projects.json");
             const AccountsView window(AccountsEngine::claude(profiles), projects, {});
             return window.unreadableNotice() ? window.unreadableNotice()->text() : QString();
         },
         false, "claudeProfiles"},
        {"browser profiles", {},
         dumpJson({{"profiles", Json::array({{{"id", "D3FA0175-0000-4000-A000-000000000001"}, {"name", "Personal"},
                                               {"tint", "blue"}}})},
                   {"current", "D3FA0175-0000-4000-A000-000000000001"}}),
         values, profileMenuNotice, false, BrowserProfiles::defaultsKey},
        {"browser tabs", {}, dumpJson({{"tabs", Json::array()}, {"selectionByProfile", Json::object()}}), values,
         profileMenuNotice, false, GlobalBrowser::defaultsKey},
        // No view of its own: the conversation shown first says it.
        {"side panels", {},
         dumpJson({{uuidText(conversationID).toStdString(), {{"open", {"terminal"}}, {"touched", 0.0}}}}), values,
         [] { return HarnessPanels(Defaults::standard()).unreadableValue; }, false, "harnessPanels"},
        {"conversation records", {}, dumpJson(Json::array({HarnessSession::Stored {.id = conversationID}.toJson()})),
         values,
         [home] {
             const QString told = HarnessSession::session({.id = projectID, .name = "Atlas", .path = home + "/atlas"})
                                      .unreadableNotice;
             HarnessSession::closeAll();
             return told;
         },
         false, "harnessConversations." + uuidText(projectID)},
        {"paired phones", {}, "[]", values,
         [] { return PhoneAuth({.defaults = &Defaults::standard()}).unreadableValue; }, false,
         PhoneAuth::defaultsKey},
        {"phone chats", home + "/phone/phone-chats.json",
         PhoneChatStore::encode({{.id = QUuid("{0A0B0C0D-0000-4000-8000-0000000000F1}"), .projectID = projectID,
                                  .title = "Plan the release",
                                  .updated = QDateTime::fromSecsSinceEpoch(1735700000, Qt::UTC)}}),
         json,
         [home] {
             const ProjectStore projects(home + "/no-projects/projects.json");
             PhoneChatStore chats({.folder = home + "/phone"});
             const PhoneResponse answer = PhoneChats::chats(test::asking({}), chats);
             EXPECT_EQ(answer.status, 200);
             EXPECT_FALSE(PhoneChats::chats(test::asking({}), chats).payload.contains("notice")) << "said twice";
             return QString::fromStdString(answer.payload.value("notice", ""));
         }},
        {"daily digest", DailyDigestStore(digests()).cacheFile(QDateTime::currentDateTime(), std::nullopt),
         dumpJson(DailyDigestStore::Cached {.day = "2025-01-01", .at = "09:00"}.toJson()), json,
         [] {
             DailyDigestStore store(digests());
             QFuture<Json> answer = store.digest(QDateTime::currentDateTime(), std::nullopt, false);
             EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
             QFuture<Json> again = store.digest(QDateTime::currentDateTime(), std::nullopt, false);
             EXPECT_TRUE(test::waitUntil([&] { return again.isFinished(); }));
             EXPECT_FALSE(again.result().contains("notice")) << "said twice";
             return QString::fromStdString(answer.result().value("notice", ""));
         }},
    };
}

} // namespace

TEST(DamagedFiles, EachStoreStartsOnItsDamagedFileKeepsItAsideLosesNothingElseAndSaysWhere)
{
    for (const StoredFileRow& row : rows()) {
        for (const Damage damage : row.damages) {
            SCOPED_TRACE(std::string(row.store) + ", " + name(damage));
            QDir(archiveFolder()).removeRecursively();
            Defaults& settings = Defaults::standard();
            for (const StoredFileRow& other : rows()) {
                if (!other.key.isEmpty()) {
                    for (const QString& aside : keptAsideValues(other.key))
                        settings.remove(aside);
                    settings.setValue(other.key, other.good);
                    continue;
                }
                QFile::remove(other.path);
                for (const QString& aside : keptAside(other.path))
                    QFile::remove(QFileInfo(other.path).path() + "/" + aside);
                ASSERT_NO_FATAL_FAILURE(put(other.path, other.good));
            }
            const QByteArray bad = damaged(row.good, damage);
            const QVariant badValue = damagedValue(row.good, damage);
            if (row.key.isEmpty())
                ASSERT_NO_FATAL_FAILURE(put(row.path, bad));
            else
                settings.setValue(row.key, badValue);

            const QString told = row.start();

            for (const StoredFileRow& other : rows()) {
                if (!other.key.isEmpty() && other.key != row.key)
                    EXPECT_EQ(settings.value(other.key), QVariant(other.good)) << other.store << " was rewritten";
                else if (other.key.isEmpty() && other.path != row.path)
                    EXPECT_EQ(bytesOf(other.path), other.good) << other.store << " was rewritten";
            }
            if (!row.key.isEmpty()) {
                const QStringList aside = keptAsideValues(row.key);
                EXPECT_EQ(aside.size(), 1) << "not kept aside";
                if (!aside.isEmpty())
                    EXPECT_EQ(settings.value(aside[0]), badValue);
                EXPECT_FALSE(told.isEmpty()) << "nothing was said";
                continue;
            }
            const QStringList aside = keptAside(row.path);
            if (row.leftInPlace) {
                EXPECT_TRUE(aside.isEmpty());
                EXPECT_EQ(bytesOf(row.path), bad);
            } else {
                EXPECT_EQ(aside.size(), 1) << "not kept aside";
                if (!aside.isEmpty())
                    EXPECT_EQ(bytesOf(QFileInfo(row.path).path() + "/" + aside[0]), bad);
            }
            EXPECT_FALSE(told.isEmpty()) << "nothing was said";
        }
    }
}
