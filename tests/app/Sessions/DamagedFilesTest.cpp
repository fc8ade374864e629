// Every file the program keeps, damaged one at a time as a crash, a full disk
// or a stray editor leaves it, then read by its store as the program's start
// reads it: the other files keep every byte, the damaged one is kept aside
// (or left as it is) and never written over, and the store says where, once.

#include "app/Agent/DesignTeamRunner.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRecordFile.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "app/Brisenta/BrisentaBrief.h"
#include "app/Storage/StorageStore.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Sidebar/SidebarHints.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PhoneAPI/DailyDigestStore.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneChats.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Web/AppIcons.h"
#include "app/System/WebAppStore.h"
#include "app/Views/Accounts/AccountsEngine.h"
#include "app/Views/Accounts/AccountsView.h"
#include "app/Views/BrowserSection/BrowserSessionPicker.h"
#include "app/Views/BrowserSurface/ProfileMenu.h"
#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/DesignStudio/DesignTeamStrip.h"
#include "app/Views/Launcher/AppLauncherView.h"
#include "app/Views/ProjectSettings/ProjectSettingsCLIsPane.h"
#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Views/Settings/HostsSettings.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebRegistry.h"
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Brisenta/BrisentaPages.h"
#include "core/Design/DesignSelection.h"
#include "core/Design/DesignTeam.h"
#include "core/Foundation/Defaults.h"
#include "core/Harness/BrowserTranscriptRow.h"
#include "core/Harness/EngineTurnQueue.h"
#include "core/Host/HostFiles.h"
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
#include "tests/support/WidgetPicture.h"

#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// What can be done to a stored file. damaged() makes the bytes for all but the last two, which the
// test sets up itself and follows with a row's `startAndSave` in place of `start`. A row that
// lists `oneRecord` must therefore fill `withBadRecord`, `badRecord` and `startAndSave`, and one
// that lists `aFolder` must at least fill `startAndSave`: calling an empty std::function throws.
enum class Damage { garbage, cutInHalf, empty, whitespace, otherShape, invalidUtf8, oneRecord, aFolder };

// The words go into the trace of a failed check, where they tell one damage of a store from
// another. The switch has no default, so a compiler that warns about unhandled values can point at
// a new damage without a name.
const char* name(Damage damage)
{
    switch (damage) {
    case Damage::garbage: return "garbage";
    case Damage::cutInHalf: return "cut in half";
    case Damage::empty: return "empty";
    case Damage::whitespace: return "whitespace only";
    case Damage::otherShape: return "JSON of the other shape";
    case Damage::invalidUtf8: return "invalid UTF-8";
    case Damage::oneRecord: return "one record of the list damaged";
    case Damage::aFolder: return "a folder in its place, which cannot be opened";
    }
    return "";
}

// Derives the damaged bytes from the sound ones, so the same damage fits every row. From "[]",
// half is "[", which no longer parses, and the other shape is "{}", which parses but is no list.
QByteArray damaged(const QByteArray& good, Damage damage)
{
    switch (damage) {
    case Damage::garbage: return "\x01{\"garbage\": [1,2";
    case Damage::cutInHalf: return good.left(good.size() / 2);
    case Damage::empty: return {};
    case Damage::whitespace: return " \n\t \n";
    // Leading blanks are trimmed before the first character is looked at. Content that does not
    // start with a bracket counts as an object and becomes an empty list, so a row needs to be
    // JSON for this damage to mean anything.
    case Damage::otherShape: return good.trimmed().startsWith('[') ? "{}" : "[]";
    // The bytes 0xFF and 0xFE cannot occur anywhere in valid UTF-8, so a strict decoder must
    // refuse this text, although the words around them are readable.
    case Damage::invalidUtf8: return "half a sentence \xff\xfe and the rest";
    case Damage::oneRecord:
    case Damage::aFolder: break; // the row's own
    }
    return {};
}

// A file that is absent or cannot be opened gives the same empty answer as an empty one. Compared
// with sound bytes that are not empty, a lost file therefore fails the check just as a rewritten
// one does.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion here leaves only this function, not the test that called it. Callers that
// must not go on without the file wrap the call in ASSERT_NO_FATAL_FAILURE.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Answers bare names, not paths, so a caller has to put the folder in front again before it reads
// or removes one. What follows "unreadable-" is left open, since it differs from run to run.
QStringList keptAside(const QString& path)
{
    const QFileInfo info(path);
    // A FIFO set aside is no file to a listing.
    return QDir(info.path()).entryList({info.fileName() + ".unreadable-*"}, QDir::Files | QDir::System | QDir::Hidden);
}

// A value of the user settings damaged as a stray write leaves it: text in
// place of its data, or its data cut or of the other shape.
QVariant damagedValue(const QByteArray& good, Damage damage)
{
    // The type changes along with the content: the setting then holds a string where the store
    // expects bytes. Latin-1 turns each byte into one character, so none is lost on the way, and
    // the copy kept aside can be compared with this value later.
    if (damage == Damage::garbage)
        return QString::fromLatin1(damaged(good, damage));
    return damaged(good, damage);
}

// The keys a settings value was kept aside under.
QStringList keptAsideValues(const QString& key)
{
    // Keys may contain dots, as "harnessConversations." with a project's id does, so the key is
    // escaped before it becomes part of a pattern. The anchor at the front keeps out a longer key
    // that merely ends in the same words.
    return Defaults::standard().keys().filter(QRegularExpression("^" + QRegularExpression::escape(key) + "\\.unreadable-"));
}

// One file of the program: where it is, what it holds when sound, the
// damages it can suffer, and its store's read, which answers what the
// person is told.
struct StoredFileRow {
    const char* store;
    QString path;
    // These bytes must survive the start of every other row's store unchanged. Where a store
    // writes its file again at each start, they have to be in the very form that it writes.
    QByteArray good;
    std::vector<Damage> damages;
    // Opens the store on the damaged file and answers the words a person or the log gets. An empty
    // answer fails the test. The function may hold checks of its own about what the store offers
    // after such a start.
    std::function<QString()> start;
    // Left as it is and read-only for the run, instead of kept aside.
    bool leftInPlace = false;
    // A value of the user settings instead of a file (`path` unused): `good`
    // is its data, and the rest of the settings stay sound.
    QString key = {};
    // The program's own settings file: damaged, it takes every value with it,
    // and the start reads it again.
    bool settingsFile = false;
    // A list of records: `withBadRecord` holds a good record and `badRecord`,
    // which does not decode, as the store writes them. `startAndSave` starts
    // the store, saves it once as an ordinary action does, and answers what
    // its view says; the bad record stays in the file (or value) byte for
    // byte. A folder in the file's place is left as it is.
    QByteArray withBadRecord = {};
    // Looked for as a run of bytes in what the store saved, so blanks and line breaks count. It
    // has to be laid out as it would stand inside the whole list, not as it looks when written
    // alone.
    QByteArray badRecord = {};
    std::function<QString()> startAndSave = {};
};

// Fixed ids, because rows() is called again and again and must give the same paths and bytes each
// time. A value made afresh would turn the comparison between two calls into a false alarm.
const QUuid projectID("{5E55A000-0000-4000-8000-000000000001}");
const QString recordID = QStringLiteral("0A0B0C0D-0000-4000-8000-0000000000C1");
const QUuid conversationID("{0A0B0C0D-0000-4000-8000-0000000000D1}");

QString archiveFolder() { return QDir::homePath() + "/archive"; }

// What the program logged while `run` ran.
QString logged(const std::function<void()>& run)
{
    // A message handler is a plain function pointer, so the lambda given to it cannot capture, and
    // the lines live in a static list. That list is emptied at each call, so calls must not be
    // nested. While `run` works, its messages go here and do not reach the handler that was set
    // before.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { lines << line; });
    run();
    qInstallMessageHandler(before);
    return lines.join('\n');
}

// Serves both the index row and the transcript row, since one start reads both. The index is read
// at opening, the copy is asked for by savedTranscript(), and the flush brings pending writes to
// disk before the test compares bytes. No engine homes are given, so no session found elsewhere
// adds to the list.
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
    // rows() runs many times within one test, and a database built anew need not have the same
    // bytes. Making it once and reading it afterwards gives every call the same sound content to
    // compare with.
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
    // The plan file marks that the board has been made. One phase with one task is enough to give
    // both kinds of file, the plan and a task of its own, and later calls just read them.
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
    // The board has to exist before its folder can be listed, so it is made first if need be. With
    // one task there is a single JSON file besides "plan.json", and its name is the answer.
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
    // The board reports an unreadable file by throwing, and the message is what a person is told.
    // A board that reads well gives an empty answer, which the test would count as silence.
    try {
        TaskFile(root).read();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}


// The program's settings read again from their file, as the next start reads them.
void restartStandardDefaults()
{
    // Other objects may hold a reference to the standard settings, so the object is ended and
    // built again at the same address instead of being replaced by another. The new one reads the
    // file as it now is. The damaged file must already be in place when this is called.
    Defaults& standard = Defaults::standard();
    standard.~Defaults();
    new (&standard) Defaults(AppPaths::bundleID());
}

// Two conversations in a project's session index, their copies and draft
// beside it, as a run leaves them; the settings file that named them is
// damaged. Each must open whole, and no second record be made. The Codex
// copy was left empty: it comes back from the engine's transcript.
QString startOnDamagedSettings()
{
    // The ids are new at each call. This start runs once per damage, and sessions left from an
    // earlier run must not be counted among the two that are expected here.
    const Project atlas {.id = QUuid::createUuid(), .name = "Atlas", .path = QDir::homePath() + "/atlas"};
    const QString claudeID = uuidText(QUuid::createUuid()), codexID = uuidText(QUuid::createUuid());
    const QString folder = SessionArchive::directoryFor(atlas.id);
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1735700000, Qt::UTC);
    const QString rollout = QDir::homePath() + "/.codex/sessions/2025/01/02/rollout-019a0000-c0de-7000-8000-000000000001.jsonl";
    // The engine's transcript holds one JSON document per line, so each piece is dumped without
    // line breaks and closed with one.
    const auto line = [](const Json& json) { return QByteArray::fromStdString(json.dump()) + '\n'; };
    put(rollout,
        line({{"type", "session_meta"},
              {"payload", {{"id", "019a0000-c0de-7000-8000-000000000001"}, {"cwd", atlas.path.toStdString()}, {"source", "exec"}}}})
            + line({{"type", "response_item"},
                    {"payload", {{"role", "user"}, {"content", {{{"type", "input_text"}, {"text", "plan the release"}}}}}}})
            + line({{"type", "response_item"},
                    {"payload", {{"role", "assistant"}, {"content", {{{"type", "output_text"}, {"text", "Planned."}}}}}}}));
    // Both records say that they have a copy, but they are restored by different routes. The first
    // one's copy is written empty further down, so its rows must come from the file named in
    // `transcriptPath`; the second has no such path and depends on its copy.
    const Json index = Json::array(
        {SessionRecord {.id = codexID, .engine = HarnessProvider::codex, .cliID = "019a0000-c0de-7000-8000-000000000001",
                        .title = "Plan the release", .model = "gpt-5-codex", .created = then.addSecs(60),
                        .lastActivity = then.addSecs(60), .turns = 1, .transcriptPath = rollout, .hasCopy = true}
             .toJson(),
         SessionRecord {.id = claudeID, .engine = HarnessProvider::claude, .cliID = "fa21a2c6-0000-4000-8000-000000000001",
                        .title = "Fix the login form", .model = "opus", .created = then, .lastActivity = then,
                        .turns = 1, .hasCopy = true}
             .toJson()});
    put(folder + "/index.json", QByteArray::fromStdString(index.dump()));
    const auto row = [](const char* id, HarnessItem::Kind kind, const char* text) {
        return BrowserTranscriptRow {.id = id, .kind = kind, .text = text, .status = HarnessItem::Status::ok}.toJson();
    };
    put(SessionArchive::copyURL(claudeID, folder),
        QByteArray::fromStdString(Json::array({row("u1", HarnessItem::Kind::user, "fix the login form"),
                                               row("a1", HarnessItem::Kind::assistant, "Fixed.")})
                                      .dump()));
    put(SessionArchive::copyURL(codexID, folder), {});
    put(AppPaths::support("engine/" + codexID + "/draft.txt"), "Add the changelog");

    // Opening the project's session is the step under test: the damaged settings no longer name
    // the conversations, so they have to be found through the index beside them.
    HarnessSession::session(atlas);
    std::map<QString, const HarnessSession*> byID;
    for (const HarnessSession* conversation : HarnessSession::conversations(atlas.id))
        byID[uuidText(conversation->id)] = conversation;
    // Fewer than two would mean that one was dropped, and more that the start made a conversation
    // because the settings named none.
    EXPECT_EQ(byID.size(), 2u) << "a conversation was lost or made anew";
    if (byID.count(claudeID)) {
        EXPECT_EQ(byID[claudeID]->title(), "Fix the login form");
        EXPECT_EQ(byID[claudeID]->items().size(), 2u);
    }
    if (byID.count(codexID)) {
        // These two rows are read from the engine's transcript and may arrive after the session
        // has opened, so they are waited for. The other conversation's rows are checked at once.
        EXPECT_TRUE(test::waitUntil([&] { return byID[codexID]->items().size() == 2; }))
            << byID[codexID]->items().size() << " rows";
        EXPECT_EQ(byID[codexID]->title(), "Plan the release");
        EXPECT_EQ(byID[codexID]->draft(), "Add the changelog");
        EXPECT_EQ(byID[codexID]->provider(), HarnessProvider::codex);
    }
    // The conversations are closed before the index is examined, so what closing writes is part of
    // the check. A conversation that was not matched with its record would show up as a second one
    // with the same `cliID`.
    HarnessSession::closeAll();
    SessionArchive& archive = SessionArchive::store(atlas.id, atlas.path);
    archive.flush();
    for (const QString cli : {"fa21a2c6-0000-4000-8000-000000000001", "019a0000-c0de-7000-8000-000000000001"})
        EXPECT_EQ(std::count_if(archive.records().begin(), archive.records().end(),
                                [&](const SessionRecord& record) { return record.cliID == cli; }),
                  1)
            << "a second record for " << cli.toStdString();
    // Takes the notice and leaves an empty one behind, so the same message cannot be found a
    // second time.
    return std::exchange(Defaults::standard().unreadableFile, QString());
}

// A record as it stands at `depth` in a list the store pretty-prints.
QByteArray prettyAt(const Json& record, int depth)
{
    // Every line after the first moves right by two blanks for each level. A host stands at level
    // 1, inside the outer list, so its members go from two blanks to four. A tool stands at level
    // 4, below the root, the projects, the project and its `clis`, so they go from two to ten. The
    // first line stays bare, because the match begins at its brace.
    return dumpJsonPretty(record).replace("\n", "\n" + QByteArray(2 * depth, ' '));
}

// What the labels of that name show.
QString shown(const QWidget& view, const QString& objectName)
{
    // A view without such a label and one whose label is empty both give an empty answer. For the
    // checks that a notice is not repeated, either is good enough.
    QStringList told;
    for (const QLabel* label : view.findChildren<QLabel*>(objectName))
        told << label->text();
    return told.join(' ');
}

// Made through the store's own conversion and then spoiled in one member, a port given as text.
// The rest stays as the store writes it, so this member alone can stop the record from decoding.
const Json badHost = [] {
    Json host = HostRecordFile::toJson({.id = "lab", .displayName = "Lab", .address = "lab.example", .user = "me"});
    host["sshPort"] = "22";
    return host;
}();

// The start, Add Host, and the Hosts pane opened twice.
QString hostsAfterAddingOne()
{
    HostRegistry registry(QDir::homePath() + "/hosts.json");
    // Adding a host is the ordinary save that must carry the damaged record along. For a folder in
    // the file's place the same call shows that nothing is written over it.
    registry.add({.id = "spare", .displayName = "Spare", .address = "spare.example", .user = "me"});
    HostUpdates updates(registry);
    HostPhoneRegistration phone {HostPhoneRegistration::Sources {}};
    // Read before a pane is built, since the notice is given out once and the picture's name
    // depends on its wording.
    const QString picture = registry.keptNotice.contains("opened") ? "hosts-pane-unopenable" : "hosts-pane-kept-host";
    HostsSettings pane(registry, updates, phone);
    // The first pane has been built by now and holds the notice, so a second one must be silent.
    // The text answered at the end therefore comes from the first.
    EXPECT_EQ(shown(HostsSettings(registry, updates, phone), "hostsPaneNotice"), QString()) << "said twice";
    pane.resize(640, 420);
    test::saveWidgetPictures(pane, picture);
    return shown(pane, "hostsPaneNotice");
}

// Sound but for `configEnvVar`, which is a number. The fault sits two levels inside the record,
// yet the whole tool has to stay as it was.
const Json badTool = {{"id", "notes"}, {"agents", true}, {"custom", {{"name", "Notes"}, {"command", "notes"}, {"configEnvVar", 5}}}};

QByteArray projectsWithTools()
{
    // Pretty-printed like the store's own file, so the damaged tool can be found again with the
    // same indentation. The project itself is sound: the damage is in one of its two tools, and
    // the other must remain usable.
    return dumpJsonPretty({{"projects", Json::array({{{"id", "5E55A000-0000-4000-8000-000000000001"},
                                                      {"name", "Atlas"},
                                                      {"path", "/tmp/atlas"},
                                                      {"clis", Json::array({{{"id", "gh"}, {"agents", true}}, badTool})}}})}});
}

// The start, which writes the file in this build's form, and the project's CLIs.
QString toolsAfterTheStart()
{
    std::optional<Project> atlas;
    {
        // The store lives in a block of its own and is gone before the pane is built. Only the
        // project's record leaves it, so the notice about the kept tool has to travel with that
        // record to reach the pane.
        ProjectStore store(QDir::homePath() + "/projects.json");
        atlas = store.project(projectID);
    }
    EXPECT_TRUE(atlas);
    if (!atlas)
        return {};
    // Two tools are in the file and one is in use. The damaged one is held apart and must not turn
    // up as a tool with made-up values.
    EXPECT_EQ(atlas->clis.size(), 1u);
    ProjectSettingsCLIsPane pane(std::make_unique<ProjectSettingsCLIsModel>(*atlas));
    pane.resize(640, 520);
    test::saveWidgetPictures(pane, "project-tools-kept-tool");
    return shown(pane, "keptToolsNotice");
}

const Json badTab = {{"id", "0A0B0C0D-0000-4000-8000-0000000000B2"}, {"address", 12345}, {"isPrivate", false}};
const QUuid goodTab("{0A0B0C0D-0000-4000-8000-0000000000B1}");

// What the browser's profile menu says as it first opens, after `action`.
QString profileMenuNotice(const std::function<void(GlobalBrowser&)>& action)
{
    // These stores are built anew at each call, so they read the settings as the damage left them.
    // The action runs before the menu opens, which means that a notice also has to outlast an
    // ordinary save.
    BrowserProfiles profiles(Defaults::standard());
    AppSettings settings(Defaults::standard());
    WebRegistry registry(profiles, QDir::homePath() + "/WebProfiles");
    GlobalBrowser browser(registry, profiles, settings);
    if (action)
        action(browser);
    QWidget chip;
    ProfileMenu menu(profiles, browser, &chip);
    menu.toggle();
    QStringList told;
    for (const QLabel* notice : menu.menu()->findChildren<QLabel*>("unreadableNotice"))
        told << notice->text();
    return told.join(' ');
}

// The start, a tab going to another page, and the menu.
QString tabsAfterBrowsing()
{
    return profileMenuNotice([](GlobalBrowser& browser) {
        // The damaged tab is not offered as a tab. Going to another page in the sound one is then
        // enough to cause a save.
        EXPECT_EQ(browser.allTabs().size(), 1u);
        browser.setAddress("https://example.org/", goodTab);
        // The browser saves with a delay, through a timer found here by its name. Without waiting
        // for it to stop, the setting would still hold the old value and the test would report
        // that nothing was saved.
        const QTimer* save = browser.findChild<QTimer*>(GlobalBrowser::defaultsKey + ".save");
        EXPECT_TRUE(test::waitUntil([&] { return !save->isActive(); }));
    });
}

const Json badPhone = {{"id", "0A0B0C0D-0000-4000-8000-0000000000E2"}, {"name", 5}, {"pairedAt", 700000000.0}};

// The start and a phone paired.
QString phonesAfterPairing()
{
    PhoneAuth auth({.defaults = &Defaults::standard()});
    // One of the two phones decodes. Pairing another makes the store write its list, and the
    // notice is read after that, so it must still be there.
    EXPECT_EQ(auth.devices().size(), 1u);
    auth.mint("Tablet");
    return auth.keptNotice;
}

const Json badWebApp = {{"id", "0A0B0C0D-0000-4000-8000-0000000000A8"}, {"name", "Mail"}, {"address", 5}, {"tint", "red"}};

// What the launcher says as it opens, twice, after `action`.
QString launcherNotice(const std::function<void(WebAppStore&)>& action = {})
{
    AppSettings settings(Defaults::standard());
    WebAppStore store(Defaults::standard(), settings);
    if (action)
        action(store);
    // The first launcher takes the notice and is kept, while the second is built just for the
    // check that it stays silent. An action, if there is one, has already saved by then.
    AppLauncherView launcher(store, AppIcons::shared(), settings, true, {}, {});
    EXPECT_EQ(shown(AppLauncherView(store, AppIcons::shared(), settings, true, {}, {}), "webAppsNotice"), QString())
        << "said twice";
    const QString told = shown(launcher, "webAppsNotice");
    launcher.adjustSize();
    test::saveWidgetPictures(launcher, told.contains("kept as it is") ? "launcher-kept-web-app" : "launcher-web-apps-set-aside");
    return told;
}

const Json badMessage = {{"id", "0A0B0C0D-0000-4000-8000-0000000000D3"}, {"role", "user"}, {"text", 5},
                         {"steps", Json::array()}, {"date", 700000000.0}};

// The damaged message lies inside a chat whose other message is sound, so the chat has to open
// with one message and still hold both in the file. It is dumped without blanks, and the row gives
// the damaged message in the same compact form for the search.
QByteArray panelChatsWithABadMessage()
{
    const Json good = {{"id", "0A0B0C0D-0000-4000-8000-0000000000D2"}, {"role", "user"}, {"text", "Sum up the notes"},
                       {"steps", Json::array()}, {"date", 700000000.0}};
    return QByteArray::fromStdString(
        Json {{"panel:notes", {{"messages", Json::array({good, badMessage})}, {"sessionStarted", false}, {"provider", "claude"}}}}
            .dump());
}

// The start, a message sent, and the notice taken twice.
QString panelChatAfterASend()
{
    // The archive keeps its chats in memory between calls. Without forgetting them it would answer
    // with what an earlier damage left there and not read the file at all.
    AgentChatArchive::forget();
    std::optional<AgentChat::Saved> saved = AgentChatArchive::entry("panel:notes");
    EXPECT_TRUE(saved && saved->messages.size() == 1);
    if (!saved)
        return {};
    saved->messages.push_back(AgentMessage::make(AgentMessage::Role::user, "And the plan"));
    // Putting the chat back with one more message starts the delayed save, and the wait that
    // follows sees it through. The copy in hand has no trace of the damaged message, so the
    // archive itself must bring it back into the file.
    AgentChatArchive::put("panel:notes", *saved);
    EXPECT_TRUE(test::waitUntil([] { return !AgentChatArchive::saveTimer().isActive(); }));
    const QString told = AgentChatArchive::takeKeptNotice();
    EXPECT_EQ(AgentChatArchive::takeKeptNotice(), QString()) << "said twice";
    return told;
}

const Json badDesign = {{"id", "0A0B0C0D-0000-4000-8000-0000000000F2"}, {"name", 5}};

// Without projects: a rebuilt digest needs no engine.
DailyDigestStore::Options digests()
{
    return {.directory = QDir::homePath() + "/daily", .projects = [] { return std::vector<Project> {}; }};
}

// What the disk overview says as it starts.
QString storageStart()
{
    // Also used as the row's `startAndSave`, which it needs for a folder in the file's place.
    // Starting is then the whole action, and the error is what the overview would show.
    StorageStore::Options options;
    options.folder = QDir::homePath() + "/storage";
    options.home = QDir::homePath();
    return StorageStore(options).error().value_or(QString());
}

// Builds the whole table again at each call, and the test calls it inside its loops. All that goes
// into a row must therefore come out the same every time: ids are fixed, and files whose bytes
// could vary are made once and read back. The members are given by position, so a new one in the
// struct belongs at its end.
std::vector<StoredFileRow> rows()
{
    const std::vector<Damage> json = {Damage::garbage, Damage::cutInHalf, Damage::empty, Damage::otherShape};
    // An empty value is not among the damages of a setting, unlike those of a JSON file.
    const std::vector<Damage> values = {Damage::garbage, Damage::cutInHalf, Damage::otherShape};
    // The list comes in by value, so adding a damage for one row does not alter the common lists
    // that the other rows use.
    const auto with = [](std::vector<Damage> damages, std::initializer_list<Damage> more) {
        damages.insert(damages.end(), more);
        return damages;
    };
    const QString home = QDir::homePath();
    return {
        // A blank settings file lost what it held, as a cut one did.
        {"settings", Defaults::domainPath("dev.mirovanti.DamageTable"), R"({"appAppearance": "dark", "sidebarWidth": 240})",
         {Damage::garbage, Damage::cutInHalf, Damage::empty, Damage::whitespace, Damage::otherShape},
         [] { return Defaults("dev.mirovanti.DamageTable").unreadableFile; }},
        {"the program's settings", Defaults::domainPath(AppPaths::bundleID()), "{}",
         {Damage::garbage, Damage::empty, Damage::whitespace}, startOnDamagedSettings, false, {}, true},
        {"projects", home + "/projects.json",
         R"({"projects": [{"id": "5E55A000-0000-4000-8000-000000000001", "name": "Atlas", "path": "/tmp/atlas"}]})", with(json, {Damage::oneRecord}),
         [home] { return ProjectStore(home + "/projects.json").loadFailure().value_or(QString()); }, true, {}, false,
         projectsWithTools(), prettyAt(badTool, 4), toolsAfterTheStart},
        {"hosts", home + "/hosts.json", R"([{"id": "build-box", "name": "Build box", "host": "build.example"}])",
         with(json, {Damage::oneRecord, Damage::aFolder}),
         [home] {
             KeptRecordFile file = HostRecordFile::file(home + "/hosts.json");
             HostRecordFile::load(file);
             return file.setAsideAs();
         },
         false, {}, false,
         dumpJsonPretty(Json::array(
             {HostRecordFile::toJson({.id = "build-box", .displayName = "Build box", .address = "build.example", .user = "me"}),
              badHost})),
         prettyAt(badHost, 1), hostsAfterAddingOne},
        {"session index", archiveFolder() + "/index.json",
         // As the archive writes it, since every start writes it again.
         R"([{"cliID":"c1","created":0.0,"engine":"claude","hasCopy":true,"id":"0A0B0C0D-0000-4000-8000-0000000000C1",)"
         R"("isClosed":false,"lastActivity":0.0,"origin":"pane","turns":1}])",
         json, startArchive},
        {"transcript copy", SessionArchive::copyURL(recordID, archiveFolder()),
         R"([{"id": "u1", "kind": "user", "text": "run the echo"}])", json, startArchive},
        {"disk scan summary", home + "/storage/summary.json", StorageScanSummary {}.json(),
         with(json, {Damage::aFolder}), storageStart, false, {}, false, {}, {}, storageStart},
        {"turn journal", AppPaths::support("engine/" + uuidText(conversationID) + "/turns.json"),
         QByteArray::fromStdString(Json::array({EngineTurn {.id = QUuid("{0A0B0C0D-0000-4000-8000-0000000000E1}"), .prompt = "run the echo"}.toJson()}).dump()),
         json,
         [] { return HarnessSession(projectID, QDir::homePath(), conversationID).unreadableNotice; }},
        {"panel chats", AgentChatArchive::path(),
         QByteArray::fromStdString(AgentChatArchive::encode({{"panel:notes", AgentChat::Saved {.provider = "claude"}}}).dump()),
         with(json, {Damage::oneRecord}),
         [] {
             // Puts away what is held in memory, so the next request goes to the damaged file. The
             // request is there just to cause that read, and its answer is not needed.
             AgentChatArchive::forget();
             AgentChatArchive::entry("panel:notes");
             return AgentChatArchive::takeUnreadable();
         },
         false, {}, false, panelChatsWithABadMessage(), QByteArray::fromStdString(badMessage.dump()), panelChatAfterASend},
        // Text: only bytes that are no UTF-8 damage it. No view shows memory
        // (the agents read it), so the log is where it is said.
        {"memory entry", home + "/atlas/.mirovanti/memory/decisions/sign-in.md",
         "---\nid: sign-in\ntitle: Sign in by mail\nstatus: active\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nBody\n",
         {Damage::invalidUtf8},
         [home] {
             return logged([home] {
                 // The list starts with an entry in it. It can only be empty afterwards if the
                 // load really returned and gave nothing, so a load that threw could not pass for
                 // an empty one.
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
             HostFiles files(LocalHost::shared(), home + "/atlas");
             // What comes back is the same as a document that was never written, so the canvas
             // opens without pages. The place of the kept copy comes out through the last
             // argument.
             EXPECT_EQ(BrisentaPagesDoc::load(home + "/atlas", files, &keptAs), BrisentaPagesDoc());
             return keptAs;
         }},
        // Text, read only by its sheet and the design agent: left for the
        // person until they type a new one.
        {"canvas brief", home + "/atlas/" + BrisentaBrief::projectFile, "# Atlas\nA calm sign-in.\n",
         {Damage::invalidUtf8},
         [home] {
             const BrisentaBriefPanel sheet({"p1", "Atlas", home + "/atlas"});
             // Read off the window's thread: the editor takes typing once the brief is in.
             EXPECT_TRUE(test::waitUntil([&] { return !sheet.editor()->isReadOnly(); }));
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
         with(json, {Damage::oneRecord, Damage::aFolder}),
         [home] {
             // The design's folder is made first, because the list is rebuilt from such folders.
             // Without it the store would have nothing to find, and the count of one could not be
             // met.
             QDir().mkpath(home + "/design/projects/" + uuidText(designID));
             const DesignProjectStore store(home + "/design");
             EXPECT_EQ(store.projects().size(), 1u);
             return store.unreadableNotice().value_or(QString());
         },
         false, {}, false,
         dumpJson({{"current", "0A0B0C0D-0000-4000-8000-0000000000F1"},
                   {"projects", Json::array({{{"id", "0A0B0C0D-0000-4000-8000-0000000000F1"}, {"name", "Sign in"}}, badDesign})}}),
         dumpJson(badDesign),
         // Its start saves it.
         [home] {
             QDir().mkpath(home + "/design/projects/" + uuidText(designID));
             const DesignProjectStore store(home + "/design");
             EXPECT_FALSE(store.projects().empty());
             return store.unreadableNotice().value_or(QString());
         }},
        // A design of the project's catalog, which git may hold: left as it
        // is and left out of the list, which names its folder.
        {"design", designRoot() + "/design.json",
         DesignMetadata {.id = designID, .name = "sign-in", .created = QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                         .updated = QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}.encoded(),
         json,
         [home] {
             const std::shared_ptr<ProjectHost> machine = LocalHost::sharedHost();
             DesignProjectStore store(home + "/atlas", machine, projectID);
             // This list is read in the background, so the notice and the projects mean nothing
             // until the future has finished.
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
             return runner.takeNotice(designRoot()).value_or(QString());
         }},
        {"design canvas database", home + "/brisenta/app.db",
         madeDatabase("app.db", [](const QString& path) {
             BrisentaStore(path).upsertProject({{"id", "c1"}, {"name", "Atlas"}, {"path", "/tmp/atlas"}});
         }),
         {Damage::garbage, Damage::cutInHalf},
         [home] {
             // A damaged database does not stop the store: it is open, but has no project in it.
             // The sound one held a project, so the empty list shows that a fresh database took
             // its place.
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
             // This file is never written by the table, so the window gets a store without
             // projects, and the notice can only be about the accounts.
             ProjectStore projects(home + "/no-projects/projects.json");
             const AccountsView window(AccountsEngine::claude(profiles), projects, {});
             return window.unreadableNotice() ? window.unreadableNotice()->text() : QString();
         },
         false, "claudeProfiles"},
        {"browser profiles", {},
         dumpJson({{"profiles", Json::array({{{"id", "D3FA0175-0000-4000-A000-000000000001"}, {"name", "Personal"},
                                               {"tint", "blue"}}})},
                   {"current", "D3FA0175-0000-4000-A000-000000000001"}}),
         values, [] { return profileMenuNotice({}); }, false, BrowserProfiles::defaultsKey},
        {"browser tabs", {}, dumpJson({{"tabs", Json::array()}, {"selectionByProfile", Json::object()}}),
         with(values, {Damage::oneRecord}), [] { return profileMenuNotice({}); }, false, GlobalBrowser::defaultsKey,
         false,
         dumpJson({{"tabs", Json::array({{{"id", uuidText(goodTab).toStdString()}, {"address", "https://example.com/"},
                                          {"isPrivate", false}},
                                         badTab})},
                   {"selectionByProfile", Json::object()}}),
         dumpJson(badTab), tabsAfterBrowsing},
        // The launcher shows the web apps.
        {"web apps", {},
         dumpJson(Json::array({{{"id", "0A0B0C0D-0000-4000-8000-0000000000A7"}, {"name", "Docs"},
                                {"address", "https://docs.example/"}, {"tint", "blue"}}})),
         with(values, {Damage::oneRecord}), [] { return launcherNotice(); }, false, "customWebApps", false,
         dumpJson(Json::array({{{"id", "0A0B0C0D-0000-4000-8000-0000000000A7"}, {"name", "Docs"},
                                {"address", "https://docs.example/"}, {"tint", "blue"}},
                               badWebApp})),
         dumpJson(badWebApp),
         [] { return launcherNotice([](WebAppStore& store) { store.addCustom("Wiki", "wiki.example"); }); }},
        // No view of its own: the conversation shown first says it.
        {"side panels", {},
         dumpJson({{uuidText(conversationID).toStdString(), {{"open", {"terminal"}}, {"touched", 0.0}}}}), values,
         [] { return HarnessPanels(Defaults::standard()).unreadableValue; }, false, "harnessPanels"},
        {"conversation records", {}, dumpJson(Json::array({HarnessSession::Stored {.id = conversationID}.toJson()})),
         values,
         [home] {
             // The text is copied before the sessions are closed, since it belongs to one of them.
             // Closing matters for the next damage, which would otherwise meet a session that is
             // still open and never read the setting again.
             const QString told = HarnessSession::session({.id = projectID, .name = "Atlas", .path = home + "/atlas"})
                                      .unreadableNotice;
             HarnessSession::closeAll();
             return told;
         },
         false, "harnessConversations." + uuidText(projectID)},
        {"paired phones", {}, "[]", with(values, {Damage::oneRecord}),
         [] { return PhoneAuth({.defaults = &Defaults::standard()}).unreadableValue; }, false, PhoneAuth::defaultsKey,
         false,
         dumpJson(Json::array(
             {{{"id", "0A0B0C0D-0000-4000-8000-0000000000E1"}, {"name", "Pixel"}, {"pairedAt", 700000000.0}}, badPhone})),
         dumpJson(badPhone), phonesAfterPairing},
        {"phone chats", home + "/phone/phone-chats.json",
         PhoneChatStore::encode({{.id = QUuid("{0A0B0C0D-0000-4000-8000-0000000000F1}"), .projectID = projectID,
                                  .title = "Plan the release",
                                  .updated = QDateTime::fromSecsSinceEpoch(1735700000, Qt::UTC)}}),
         json,
         [home] {
             const ProjectStore projects(home + "/no-projects/projects.json");
             PhoneChatStore chats({.folder = home + "/phone"});
             // The first answer carries the notice and the second must not. Both requests go to
             // the same store, since a new one would read the folder anew and have nothing to
             // remember.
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
             // The digest is asked for twice from one store. The first answer is read only after
             // the second has been checked, so a notice that stayed with the store would be
             // caught.
             QFuture<Json> again = store.digest(QDateTime::currentDateTime(), std::nullopt, false);
             EXPECT_TRUE(test::waitUntil([&] { return again.isFinished(); }));
             EXPECT_FALSE(again.result().contains("notice")) << "said twice";
             return QString::fromStdString(answer.result().value("notice", ""));
         }},
    };
}

} // namespace

// Takes each row with each of its damages. All stores are first put back to their sound content,
// then one is damaged and started, and then every other store's bytes are compared with the table.
// Last comes the damaged one: kept aside exactly once with its bytes intact, or left in place
// where the row says so, and in both cases with something said. Damage to a record or a folder
// goes through a branch of its own, where a save is part of the run.
TEST(DamagedFiles, EachStoreStartsOnItsDamagedFileKeepsItAsideLosesNothingElseAndSaysWhere)
{
    for (const StoredFileRow& row : rows()) {
        for (const Damage damage : row.damages) {
            SCOPED_TRACE(std::string(row.store) + ", " + name(damage));
            // The reset below restores just the index and one copy, so whatever else an earlier
            // start left in the archive's folder has to go here.
            QDir(archiveFolder()).removeRecursively();
            Defaults& settings = Defaults::standard();
            for (const StoredFileRow& other : rows()) {
                // This row's file holds the values that the other rows set through the same
                // settings object. Writing it here would work against them, so it is dealt with
                // later, on its own.
                if (other.settingsFile)
                    continue;
                if (!other.key.isEmpty()) {
                    // Copies from an earlier damage are removed, or the later count of exactly one
                    // would include them.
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
            // These two damages have other rules than the rest: the good records stay in use,
            // nothing is moved aside, and an ordinary save takes place before the file is looked
            // at.
            if (damage == Damage::oneRecord || damage == Damage::aFolder) {
                if (damage == Damage::aFolder) {
                    // A folder cannot be made while a file has its name, and the reset has just
                    // put one there.
                    QFile::remove(row.path);
                    QDir().mkpath(row.path);
                } else if (row.key.isEmpty()) {
                    ASSERT_NO_FATAL_FAILURE(put(row.path, row.withBadRecord));
                } else {
                    settings.setValue(row.key, row.withBadRecord);
                }
                const QString told = row.startAndSave();
                for (const StoredFileRow& other : rows()) {
                    // The values are compared together with their type, so a store that turned
                    // bytes into a string would be noticed even if the text were equal.
                    if (!other.key.isEmpty() && other.key != row.key)
                        EXPECT_EQ(settings.value(other.key), QVariant(other.good)) << other.store << " was rewritten";
                    else if (other.key.isEmpty() && !other.settingsFile && other.path != row.path)
                        EXPECT_EQ(bytesOf(other.path), other.good) << other.store << " was rewritten";
                }
                if (damage == Damage::aFolder) {
                    EXPECT_TRUE(QFileInfo(row.path).isDir()) << "written over";
                    // The folder must go before the next round. The reset removes files, not
                    // folders, and put() could not open this path for writing.
                    QDir(row.path).removeRecursively();
                } else {
                    // Two checks that need each other. Finding the damaged record proves little if
                    // the file was never touched, so the content must also differ from what was
                    // put there, which shows that a save took place and carried the record along.
                    const QByteArray stored = row.key.isEmpty() ? bytesOf(row.path) : settings.value(row.key).toByteArray();
                    EXPECT_TRUE(stored.contains(row.badRecord)) << "the damaged record is gone: " << stored.toStdString();
                    EXPECT_NE(stored, row.withBadRecord) << "not saved";
                }
                if (row.key.isEmpty())
                    EXPECT_TRUE(keptAside(row.path).isEmpty());
                else
                    EXPECT_TRUE(keptAsideValues(row.key).isEmpty());
                EXPECT_FALSE(told.isEmpty()) << "nothing was said";
                continue;
            }
            const QByteArray bad = damaged(row.good, damage);
            const QVariant badValue = damagedValue(row.good, damage);
            if (row.settingsFile) {
                // Pending changes are written out while the file is still sound. Left until after
                // the damage, they could be written over it, and the start would never meet the
                // damaged file.
                settings.sync();
                // The reset skipped this row, so the copies that its earlier damages left are
                // cleared here.
                for (const QString& aside : keptAside(row.path))
                    QFile::remove(QFileInfo(row.path).path() + "/" + aside);
                ASSERT_NO_FATAL_FAILURE(put(row.path, bad));
                restartStandardDefaults();
            } else if (row.key.isEmpty()) {
                ASSERT_NO_FATAL_FAILURE(put(row.path, bad));
            } else {
                settings.setValue(row.key, badValue);
            }

            const QString told = row.start();

            for (const StoredFileRow& other : rows()) {
                // Once the settings file is damaged, the values of all key rows are lost with it,
                // so they cannot be compared. The rows with a file of their own are still checked.
                if (other.settingsFile || (row.settingsFile && !other.key.isEmpty()))
                    continue; // the values went with the settings file
                if (!other.key.isEmpty() && other.key != row.key)
                    EXPECT_EQ(settings.value(other.key), QVariant(other.good)) << other.store << " was rewritten";
                else if (other.key.isEmpty() && other.path != row.path)
                    EXPECT_EQ(bytesOf(other.path), other.good) << other.store << " was rewritten";
            }
            if (!row.key.isEmpty()) {
                const QStringList aside = keptAsideValues(row.key);
                EXPECT_EQ(aside.size(), 1) << "not kept aside";
                // The count above does not end the test when it fails, so the list is looked at
                // before its first entry is used.
                if (!aside.isEmpty())
                    EXPECT_EQ(settings.value(aside[0]), badValue);
                EXPECT_FALSE(told.isEmpty()) << "nothing was said";
                continue;
            }
            const QStringList aside = keptAside(row.path);
            // A file that is left alone must be byte for byte what the damage made of it, with no
            // copy beside it. For the others the copy has to hold those bytes, while the original
            // place may already have a fresh file.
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

namespace {

// What a start and one ordinary save of a store gave: what its views said,
// every time they were looked at, and how many of the good records it uses.
struct KeptRun {
    // Holds one entry for each notice that was seen, over all the looks of a run. A single entry
    // after two looks means that it was said the first time and not repeated.
    QStringList told;
    // Stays at zero when the store could not read its file at all, which is what the runs on a
    // folder or a FIFO give.
    std::size_t inUse = 0;
};

// A list store with one good record, which may hold a value this build does
// not know, beside one damaged record; or its file unopenable.
struct KeptRecordRow {
    // The row's functions work together: `put` writes a list of records in the store's own
    // wrapping, `startAndSave` runs the store on it, and `stored` takes the list out of that
    // wrapping again. The test can so compare records without knowing where each store keeps them.
    const char* store;
    // Must carry the id `keptGoodID`, since the runs count the records in use by that id.
    Json good;
    // Each damaged record with a part of the cause its notice names.
    std::vector<std::pair<Json, QString>> damaged;
    std::function<void(const Json& records)> put;
    std::function<Json()> stored;
    std::function<KeptRun()> startAndSave;
    // The file, which can be made unopenable; empty for a settings value.
    QString path = {};
};

const QUuid keptGoodID("{0A0B0C0D-0000-4000-8000-00000000AA01}");

QString keptHome() { return QDir::homePath() + "/kept"; }

// The record with `key` set to `value`.
Json with(Json record, const char* key, Json value)
{
    // The record comes in by value and goes out changed, so calls can be nested and the sound
    // record remains as it was. A damaged record made this way differs from it in just the members
    // named.
    record[key] = std::move(value);
    return record;
}

// The label texts of that name, each one.
QStringList shownEach(const QWidget& view, const QString& objectName)
{
    // Keeps the labels apart where shown() joins them. Two labels with the same notice then count
    // as two, which joining would hide.
    QStringList told;
    for (const QLabel* label : view.findChildren<QLabel*>(objectName))
        told << label->text();
    return told;
}

// The phone's chat list looked at, one chat/new, and the list again.
KeptRun phoneChatsRun()
{
    ProjectStore projects(keptHome() + "/projects.json");
    QDir().mkpath(keptHome() + "/atlas");
    // The request for a new chat names its project "Atlas", so such a project has to be on record
    // first.
    projects.addProject(keptHome() + "/atlas", "Atlas");
    PhoneChatStore chats({.folder = keptHome() + "/phone"});
    // Counted before a chat is added, so it speaks of what the start alone made usable. The other
    // runs count at the same point.
    KeptRun run {.inUse = std::size_t(std::count_if(chats.conversations().begin(), chats.conversations().end(),
                                                    [](const auto& chat) { return chat.id == keptGoodID; }))};
    const auto look = [&] {
        const PhoneResponse answer = PhoneChats::chats(test::asking({}), chats);
        EXPECT_EQ(answer.status, 200);
        if (answer.payload.contains("notice"))
            run.told << QString::fromStdString(answer.payload["notice"].get<std::string>());
    };
    look();
    // The new chat is what makes the store write its list. The second look comes after it, because
    // a save must not bring the notice back.
    EXPECT_EQ(PhoneChats::chatNew(test::asking({{"project", "Atlas"}}), chats).status, 200);
    look();
    return run;
}

// The sidebar shown twice and a project added.
KeptRun projectsRun()
{
    ProjectStore store(keptHome() + "/projects.json");
    KeptRun run {.inUse = std::size_t(std::count_if(store.projects().begin(), store.projects().end(),
                                                    [](const Project& project) { return project.id == keptGoodID; }))};
    TerminalRegistry terminals;
    for (int look = 0; look < 2; ++look) {
        const SidebarView sidebar(store, terminals, AppSettings::shared(), [] {});
        // The sidebar is built anew in each round, as when a window is opened again, while the
        // store stays the same. A notice that appeared in both would be counted twice.
        run.told << shownEach(sidebar, "keptProjectsNotice");
        // The hint stands for as long as the file cannot be read: the first is what was said.
        if (const QWidget* hint = dynamic_cast<const UnreadableStoreHint*>(sidebar.placeholder()); hint && look == 0)
            run.told << shownEach(*hint, "message");
    }
    QDir().mkpath(keptHome() + "/beacon");
    const Project added = store.addProject(keptHome() + "/beacon", "Beacon");
    // Both sides must agree: a readable file takes the project, and an unreadable one refuses it
    // with a null id. With a folder in the file's place, an id that is not null would be a project
    // that could never be saved.
    EXPECT_EQ(added.id.isNull(), store.isReadOnly()) << "a project could not be added";
    store.save();
    return run;
}

// The accounts window opened twice and an account added.
KeptRun claudeProfilesRun()
{
    ClaudeProfiles profiles(Defaults::standard());
    KeptRun run {.inUse = std::size_t(std::count_if(profiles.profiles().begin(), profiles.profiles().end(),
                                                    [](const EngineProfile& p) { return p.id == keptGoodID; }))};
    ProjectStore projects(keptHome() + "/no-projects/projects.json");
    for (int look = 0; look < 2; ++look) {
        const AccountsView window(AccountsEngine::claude(profiles), projects, {});
        if (window.unreadableNotice())
            run.told << window.unreadableNotice()->text();
    }
    // Adding an account saves the list. It also has to succeed, because a damaged neighbour must
    // not lock the store.
    EXPECT_TRUE(profiles.addProfile("Home"));
    return run;
}

// The browser started (whose start lets go of the website data of profiles
// it does not list), the profile menu opened twice and a profile added.
KeptRun browsingProfilesRun()
{
    BrowserProfiles profiles(Defaults::standard());
    KeptRun run {.inUse = std::size_t(std::count_if(profiles.profiles().begin(), profiles.profiles().end(),
                                                    [](const BrowserProfile& p) { return p.id == keptGoodID; }))};
    AppSettings settings(Defaults::standard());
    WebRegistry registry(profiles, QDir::homePath() + "/WebProfiles");
    // Built before the menu is opened, because its start is what could throw away a profile's
    // website data. The test then looks for the login file of the damaged profile.
    GlobalBrowser browser(registry, profiles, settings);
    QWidget chip;
    for (int look = 0; look < 2; ++look) {
        ProfileMenu menu(profiles, browser, &chip);
        menu.toggle();
        run.told << shownEach(*menu.menu(), "unreadableNotice");
    }
    EXPECT_TRUE(profiles.addProfile("Work"));
    return run;
}

// A conversation's pending requests opened and one request added.
KeptRun turnJournalRun(const QString& path)
{
    try {
        // Opening the journal throws when its path is no regular file. The message then takes the
        // place of the notice and nothing is in use. A damaged record does not throw: it leaves a
        // notice, and the journal goes on.
        EngineTurnQueue journal(path);
        KeptRun run {.told = {journal.keptNotice()}};
        // The list was filled with the notice whether there was one or not. An empty one is
        // removed, so that the number of entries is the number of things said.
        run.told.removeAll(QString());
        run.inUse = std::size_t(std::count_if(journal.turns().begin(), journal.turns().end(),
                                              [](const EngineTurn& turn) { return turn.id == keptGoodID; }));
        journal.enqueue("And the plan", {}, false, std::nullopt, std::nullopt, false);
        return run;
    } catch (const Error& error) {
        return {.told = {error.message()}};
    }
}

// The session list as its Sessions popover takes it, each time it opens:
// the notice, then a look for what the engines made meanwhile.
QStringList archiveLook(SessionArchive& archive)
{
    QStringList told;
    // Each notice is taken and cleared in one step, so the second look can only find what was set
    // since. The refresh comes after that and is waited for, so its own result belongs to the next
    // look.
    if (archive.unreadableIndex)
        told << *std::exchange(archive.unreadableIndex, std::nullopt);
    if (!archive.indexNotice.isEmpty())
        told << std::exchange(archive.indexNotice, QString());
    archive.refresh();
    EXPECT_TRUE(test::waitUntil([&] { return archive.refreshTask().isFinished(); }));
    return told;
}

const QUuid keptArchiveProject("{0A0B0C0D-0000-4000-8000-00000000AA02}");

// A project's session list looked at, a conversation recorded, and the list again.
KeptRun sessionArchiveRun()
{
    SessionArchive archive(keptArchiveProject, keptHome() + "/atlas", keptHome() + "/archive", Defaults::standard(),
                           [] { return std::vector<EngineSessionHome> {}; });
    archive.open();
    EXPECT_TRUE(test::waitUntil([&] { return archive.refreshTask().isFinished(); }));
    KeptRun run {.told = archiveLook(archive),
                 .inUse = std::size_t(std::count_if(archive.records().begin(), archive.records().end(),
                                                    [](const SessionRecord& r) { return r.id == uuidText(keptGoodID); }))};
    // The new record has another id than the two in the file, so the saved list grows to three.
    // The flush then writes it before the list is looked at again.
    archive.upsert({.id = "0A0B0C0D-0000-4000-8000-00000000AB09", .engine = HarnessProvider::claude, .title = "Fix the form",
                    .created = QDateTime::currentDateTimeUtc(), .lastActivity = QDateTime::currentDateTimeUtc()});
    archive.flush();
    run.told << archiveLook(archive);
    return run;
}

// A set's entries that are the good record.
std::size_t goodEntries(const AgentSessionSet& set)
{
    return std::size_t(std::count_if(set.entries().begin(), set.entries().end(),
                                     [](const AgentSessionEntry& entry) { return entry.id == keptGoodID; }));
}

// The browser agent's sessions opened, their list looked at, a new session and the list again.
KeptRun browserSessionsRun()
{
    BrowserAgentSessions sessions(keptHome() + "/browser-agent");
    KeptRun run {.inUse = goodEntries(sessions)};
    const auto look = [&] { run.told << shownEach(BrowserSessionPicker(sessions, [] {}), "sessionListNotice"); };
    look();
    // The sound session already has something in it, so this adds a second one instead of going on
    // with an empty one, and the index is written with three entries.
    sessions.newSession();
    look();
    sessions.current()->stop(true);
    return run;
}

// A design's sessions the same way.
KeptRun designSessionsRun()
{
    DesignAgentSessions sessions(keptHome() + "/design", true, {}, std::nullopt);
    KeptRun run {.inUse = goodEntries(sessions)};
    const auto look = [&] {
        const auto nothing = [](const AgentSessionEntry&) {};
        run.told << shownEach(DesignSessionPicker(sessions, nothing, nothing, [] {}), "sessionListNotice");
    };
    look();
    sessions.newSession();
    look();
    sessions.shutdown();
    return run;
}

// A set's index of `records` beside the state file of the good one, which
// has said something, so that a new session is a second one.
void putSessionSet(const QString& folder, const QString& index, const Json& records)
{
    // The index goes where the caller says, since the two kinds of set keep it in different
    // places, but the state file is always under "sessions" in the set's folder. The sound session
    // is named as the current one, which the set then opens.
    put(index, dumpJson({{"current", uuidText(keptGoodID).toStdString()}, {"sessions", records}}));
    const Json said = BrowserTranscriptRow {.id = "u1", .kind = HarnessItem::Kind::user, .text = "Plan the poster",
                                            .status = HarnessItem::Status::ok}
                          .toJson();
    put(folder + "/sessions/" + uuidText(keptGoodID) + ".json",
        dumpJson({{"id", uuidText(keptGoodID).toStdString()}, {"model", "opus"}, {"permission", "default"},
                  {"transcript", Json::array({said})}}));
}

QString keptDesign() { return keptHome() + "/atlas-design"; }

// The team strip opened twice and a job delegated, which is refused as Codex
// is off and saved so.
KeptRun designJobsRun()
{
    DesignTeamRunner runner;
    // With the engine off, a job ends as failed at once and nothing is started, yet it is still
    // recorded. That makes it an ordinary save that needs no outside program.
    runner.codexEnabled = [] { return false; };
    runner.load(keptDesign());
    // The jobs are filed under the cleaned path, and at() throws if there are none for it. The
    // count is taken before a job is added, as the reference leads into the runner's own list.
    const std::vector<DesignJob>& jobs = runner.jobs().at(QDir::cleanPath(keptDesign()));
    KeptRun run {.inUse = std::size_t(std::count_if(jobs.begin(), jobs.end(),
                                                    [](const DesignJob& job) { return job.id == keptGoodID; }))};
    for (int look = 0; look < 2; ++look) {
        DesignTeamStrip strip(keptDesign(), runner);
        strip.show();
        run.told << shownEach(strip, "jobsNotice");
    }
    const DesignJob job = runner.enqueue(keptDesign(), DesignRole::assets, "A lighthouse", std::nullopt, 1, "square",
                                         "codex/gpt-6-astra/");
    EXPECT_EQ(job.status, DesignJob::Status::failed);
    struct stat entry {};
    // Looks at the entry itself without opening it or following a link. If a folder or a FIFO
    // stands where the jobs belong, the job's own error must say that it cannot be saved, beside
    // the notice on the strip.
    if (::lstat(QFile::encodeName(keptDesign() + "/" + DesignJobs::file).constData(), &entry) == 0
        && !S_ISREG(entry.st_mode))
        EXPECT_TRUE(job.error->contains("nothing can be saved")) << job.error->toStdString();
    return run;
}

Json settingsList(const QString& key)
{
    // A setting that is absent gives a null value and not an empty list. The test asks for a list
    // first, so a lost setting is reported as such.
    const QByteArray value = Defaults::standard().value(key).toByteArray();
    return value.isEmpty() ? Json() : parseJson(value).value("profiles", Json());
}

Json fileList(const QString& path, const char* member)
{
    const QByteArray bytes = bytesOf(path);
    if (bytes.isEmpty())
        return Json();
    const Json document = parseJson(bytes);
    // Some stores write the list itself and others put it under a member, and a null `member`
    // stands for the first kind. A document without that member gives null, which the test does
    // not take for a list.
    return member ? document.value(member, Json()) : document;
}

std::vector<KeptRecordRow> keptRecordRows()
{
    // The number fills the last place of the id, so it must be a single digit: 7 gives an id that
    // ends in "AB07". A larger number would make it too long to be a UUID.
    const auto keptID = [](int n) { return QStringLiteral("0A0B0C0D-0000-4000-8000-00000000AB0%1").arg(n).toStdString(); };
    const Json goodChat = {{"id", uuidText(keptGoodID).toStdString()}, {"projectID", uuidText(projectID).toStdString()},
                           {"title", "Plan the release"}, {"messages", Json::array()}, {"sessionStarted", false},
                           {"updated", 757000000.0}, {"provider", "claude"}};
    // The layout is a value that the store has no meaning for. The project must still open, and
    // the word must be in the file again after the save, not replaced by a default.
    const Json goodProject = {{"id", uuidText(keptGoodID).toStdString()}, {"name", "Atlas"}, {"path", "/tmp/atlas"},
                              {"layout", "hexagonal-grid"}};
    const Json badProject = {{"id", keptID(1)}, {"name", "Beta"}, {"path", "/tmp/beta"}};
    // The same holds for the tint here: the account stays usable although its colour is unknown,
    // and the colour's name is written back unchanged.
    const Json goodAccount = {{"id", uuidText(keptGoodID).toStdString()}, {"name", "Work"}, {"tint", "ultraviolet"},
                              {"configDirectory", "~/.claude-work"}};
    const Json goodBrowsing = {{"id", uuidText(keptGoodID).toStdString()}, {"name", "Personal"}, {"tint", "blue"}};
    const Json goodTurn = EngineTurn {.id = keptGoodID, .prompt = "run the echo"}.toJson();
    const Json goodEntry = {{"id", uuidText(keptGoodID).toStdString()}, {"title", "Plan the poster"},
                            {"updated", "2025-03-04T10:00:00Z"}, {"provider", "claude"}};
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1735700000, Qt::UTC);
    const Json goodSession = SessionRecord {.id = uuidText(keptGoodID), .engine = HarnessProvider::claude,
                                            .cliID = "fa21a2c6-0000-4000-8000-0000000000a1", .title = "Plan the release",
                                            .created = then, .lastActivity = then, .turns = 1}
                                 .toJson();
    const QString archivePath = keptHome() + "/archive/index.json";
    const QString browserPath = keptHome() + "/browser-agent/sessions.json";
    const QString designPath = keptHome() + "/design/sessions/index.json";
    const QString turnsPath = keptHome() + "/engine/turns.json";
    const QString phonePath = keptHome() + "/phone/phone-chats.json";
    const QString projectsPath = keptHome() + "/projects.json";
    // An offset date and a size this build would not make: read, and kept as written.
    const Json goodJob = with(with(with(DesignJob {.id = keptGoodID, .brief = "A harbour", .name = "harbour",
                                                   .size = "square", .model = "codex/gpt-6-astra/",
                                                   .status = DesignJob::Status::done}
                                             .toJson(),
                                         "created", "2025-01-02T04:04:05+01:00"),
                                    "size", "panorama"),
                               "outputs", Json::array({"assets/harbour.png"}));
    const QString jobsPath = keptDesign() + "/" + DesignJobs::file;
    return {
        {"phone chats", goodChat,
         {{with(with(goodChat, "id", "chat-7"), "title", "Renamed by hand"), "id is not a UUID"},
          {with(with(goodChat, "id", keptID(2)), "messages",
                Json::array({{{"id", keptID(3)}, {"role", "narrator"}, {"text", "Once"}, {"date", 757000000.0}}})),
           "unknown role \"narrator\""}},
         [phonePath](const Json& records) { put(phonePath, dumpJson(records)); },
         [phonePath] { return fileList(phonePath, nullptr); }, phoneChatsRun, phonePath},
        {"projects", goodProject,
         {{with(badProject, "id", "not-a-uuid"), "id"},
          {with(badProject, "sessions",
                Json::array({{{"id", keptID(4)}, {"title", "board"}, {"kind", {{"kanban", Json::object()}}}}})),
           "kind"},
          {with(badProject, "name", 42), "name"}},
         [projectsPath](const Json& records) { put(projectsPath, dumpJsonPretty({{"projects", records}})); },
         [projectsPath] { return fileList(projectsPath, "projects"); }, projectsRun, projectsPath},
        {"turn journal", goodTurn,
         {{with(with(goodTurn, "id", keptID(7)), "state", "hovering"), "state"}},
         [turnsPath](const Json& records) { put(turnsPath, dumpJson(records)); },
         [turnsPath] { return fileList(turnsPath, nullptr); }, [turnsPath] { return turnJournalRun(turnsPath); },
         turnsPath},
        {"session archive", goodSession,
         {{with(with(goodSession, "id", keptID(8)), "engine", "grok"), "engine"},
          {with(with(goodSession, "id", keptID(9)), "turns", "many"), "turns"}},
         [archivePath](const Json& records) { put(archivePath, dumpJson(records)); },
         [archivePath] { return fileList(archivePath, nullptr); }, sessionArchiveRun, archivePath},
        {"browser agent sessions", goodEntry,
         {{with(goodEntry, "id", "poster-2"), "id"},
          {with(with(goodEntry, "id", keptID(8)), "provider", "grok"), "provider"}},
         [](const Json& records) { putSessionSet(keptHome() + "/browser-agent", keptHome() + "/browser-agent/sessions.json", records); },
         [browserPath] { return fileList(browserPath, "sessions"); }, browserSessionsRun, browserPath},
        {"design sessions", goodEntry,
         {{with(goodEntry, "id", "poster-2"), "id"},
          {with(with(goodEntry, "id", keptID(8)), "updated", "yesterday"), "updated"}},
         [designPath](const Json& records) { putSessionSet(keptHome() + "/design", designPath, records); },
         [designPath] { return fileList(designPath, "sessions"); }, designSessionsRun, designPath},
        {"design jobs", goodJob,
         {{with(with(with(goodJob, "id", keptID(8)), "name", "hero"), "status", "paused"), "status"},
          {with(with(with(goodJob, "id", keptID(9)), "name", "dusk"), "count", "two"), "count"}},
         [jobsPath](const Json& records) { put(jobsPath, DesignTeamJSON::encode(records)); },
         [jobsPath] { return fileList(jobsPath, nullptr); }, designJobsRun, jobsPath},
        {"Claude accounts", goodAccount,
         {{with(with(goodAccount, "id", keptID(5)), "name", 7), "name"}},
         [](const Json& records) { Defaults::standard().setValue("claudeProfiles", dumpJson({{"profiles", records}})); },
         [] { return settingsList("claudeProfiles"); }, claudeProfilesRun},
        {"browsing profiles", goodBrowsing,
         {{with(with(goodBrowsing, "id", keptID(6)), "tint", 7), "tint"}},
         [](const Json& records) {
             Defaults::standard().setValue(BrowserProfiles::defaultsKey, dumpJson({{"profiles", records}}));
         },
         [] { return settingsList(BrowserProfiles::defaultsKey); }, browsingProfilesRun},
    };
}

void clearKeptStores()
{
    QDir(keptHome()).removeRecursively();
    // The test writes a login file for each damaged record, so this folder fills up even in rows
    // that have nothing to do with browsing.
    QDir(QDir::homePath() + "/WebProfiles").removeRecursively();
    // Two of the stores keep their list in the settings, which removing the folder does not reach.
    for (const QString& key : {QStringLiteral("claudeProfiles"), BrowserProfiles::defaultsKey})
        Defaults::standard().remove(key);
}

} // namespace

// Each damaged record is put next to a sound one, and the store is started, looked at twice and
// made to save. The list is then read back: the damaged record must be equal to what was put in,
// the sound one must have all its values, and a third must have joined them. The second half
// replaces the file by a folder and then by a FIFO, where the store must say so and leave the
// entry alone.
TEST(DamagedFiles, ADamagedRecordStaysTheSameValueThroughASaveBesideTheGoodOnesInUseAndIsSaidOnce)
{
    for (const KeptRecordRow& row : keptRecordRows()) {
        for (const auto& [damaged, cause] : row.damaged) {
            SCOPED_TRACE(std::string(row.store) + ": " + damaged.dump());
            clearKeptStores();
            row.put(Json::array({row.good, damaged}));
            // A browsing profile's logins are its website data.
            const QString login = QDir::homePath() + "/WebProfiles/" + QString::fromStdString(damaged.value("id", ""));
            // Written for every row, though just the browsing profiles could lose it: their
            // browser start clears the data of profiles that are not in its list, and a damaged
            // one must still count as known.
            put(login + "/Cookies", "session=1");

            const KeptRun run = row.startAndSave();

            EXPECT_EQ(run.inUse, 1u) << "the good record is not in use";
            const Json stored = row.stored();
            EXPECT_TRUE(stored.is_array()) << stored.dump();
            if (!stored.is_array())
                continue;
            // Compared as values, not bytes, so another layout or order of members is allowed.
            // Exactly one means that the record was neither lost nor written twice.
            EXPECT_EQ(std::count(stored.begin(), stored.end(), damaged), 1) << "the damaged record changed: " << stored.dump();
            // Written in this build's form, with every value as it was written.
            const auto asWritten = [&](const Json& record) {
                // Goes through the members of the record as it was put in. The store may add some
                // of its own, but each of these has to be there with the same value.
                return std::all_of(row.good.items().begin(), row.good.items().end(),
                                   [&](const auto& member) { return record.value(member.key(), Json()) == member.value(); });
            };
            // The damaged record differs from the sound one in at least one of these members, so
            // it does not match here and the count remains one.
            EXPECT_EQ(std::count_if(stored.begin(), stored.end(), asWritten), 1)
                << "what this build does not know was rewritten: " << stored.dump();
            // Two records went in and the run added another, so a saved list has at least three.
            // Two would mean that all the checks above looked at the file as the test wrote it.
            EXPECT_GT(stored.size(), 2u) << "not saved";
            EXPECT_EQ(run.told.size(), 1) << run.told.join(" | ").toStdString();
            if (run.told.isEmpty())
                continue;
            // The notice has to name the record as the shared helper does, followed by the part of
            // the cause given in the row. A notice that merely says that something is damaged
            // would not pass.
            const QString name = KeptRecords::nameOf(damaged, 0);
            EXPECT_TRUE(run.told[0].contains(name + " (damaged): ")) << run.told[0].toStdString();
            EXPECT_TRUE(run.told[0].contains(cause)) << run.told[0].toStdString();
            EXPECT_TRUE(QFile::exists(login + "/Cookies")) << "the kept record's data went";
        }
        if (row.path.isEmpty())
            continue;
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(row.store) + (fifo ? ": its file a FIFO" : ": its file a folder"));
            clearKeptStores();
            // For a folder the path itself is made, and for a FIFO only the folder above it, since
            // mkfifo() fails if the name is taken.
            QDir().mkpath(fifo ? QFileInfo(row.path).path() : row.path);
            if (fifo)
                ASSERT_EQ(::mkfifo(QFile::encodeName(row.path).constData(), 0600), 0);
            KeptRun run;
            // Opening a FIFO for reading normally blocks until something opens it for writing. A
            // store that did not look at the kind of file first would hang at its start, and this
            // check is there to notice that.
            EXPECT_FALSE(test::waitedOnFifo(row.path, [&] { run = row.startAndSave(); })) << "a read waited on the FIFO";
            struct stat entry {};
            // Asks about the entry without opening it, which for a FIFO could block the test
            // itself. The type is then compared, since a store that replaced the entry with a
            // regular file would still leave something at this path.
            EXPECT_EQ(::lstat(QFile::encodeName(row.path).constData(), &entry), 0) << "moved";
            EXPECT_TRUE(fifo ? S_ISFIFO(entry.st_mode) : S_ISDIR(entry.st_mode)) << "written over";
            EXPECT_TRUE(keptAside(row.path).isEmpty()) << "moved aside";
            EXPECT_EQ(run.told.size(), 1) << run.told.join(" | ").toStdString();
            if (run.told.isEmpty())
                continue;
            // The wording has to fit the kind of entry, so the same general sentence for both
            // would fail in one of the two rounds.
            EXPECT_TRUE(run.told[0].contains("could not be") && run.told[0].contains(fifo ? "not a regular file" : "folder"))
                << run.told[0].toStdString();
        }
    }
    // The last round leaves a FIFO or a folder where a store's file belongs, so the place is
    // cleared for whatever runs next.
    clearKeptStores();
}
