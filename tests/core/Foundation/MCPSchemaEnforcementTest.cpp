// Every MCP server the program serves holds each tools/call to what its own
// tools/list declares: the walk below reads each server's list from the real
// `mirovanti` and, member by member, sends what the schema rules out. Each
// call must come back a tool error that names the member, and the files the
// servers work on must not change.
#include "core/Foundation/StdioMCPServer.h"
#include "core/Tasks/TaskFile.h"
#include "core/Tasks/TaskModel.h"
#include "tests/support/MCPProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace mirovanti;
using test::MCPProcess;

namespace {

// JSON Schema allows "type" to be one name or a list of names; both come back as a list here. An
// empty list means that the schema does not restrict the type, which the callers treat as a case
// of its own.
std::vector<std::string> declaredTypes(const Json& schema)
{
    const auto type = schema.find("type");
    if (type == schema.end())
        return {};
    if (type->is_string())
        return { type->get<std::string>() };
    return type->get<std::vector<std::string>>();
}

// True if the type is among those named. A schema without a type declares nothing, so this is
// false for it, although it would take any value.
bool declares(const Json& schema, const char* type)
{
    const std::vector<std::string> types = declaredTypes(schema);
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Arguments the schema takes: what is required, at its smallest.
Json fitting(const Json& schema)
{
    // The enum goes before the type, because a value of the right type may still be outside the
    // choices.
    if (const auto choices = schema.find("enum"); choices != schema.end() && !choices->empty())
        return choices->front();
    // Of several types the first one is used, and a schema that names none is given a string.
    const std::vector<std::string> types = declaredTypes(schema);
    const std::string type = types.empty() ? "string" : types.front();
    // The minimum itself is the smallest number that fits; without one, 1 is used.
    if (type == "integer" || type == "number")
        return schema.value("minimum", Json(1));
    if (type == "boolean")
        return true;
    // Holds as many items as minItems asks for, so a list without that rule is empty. Where such a
    // list must hold an item to be tried, hostileCalls adds it.
    if (type == "array") {
        Json list = Json::array();
        for (int i = 0; i < schema.value("minItems", 0); ++i)
            list.push_back(fitting(schema.value("items", Json::object())));
        return list;
    }
    // Optional members are left out. A schema with required members must also have "properties",
    // since the lookup on a const value cannot add it. For the phases of plan_write this recursion
    // builds each required level down to its texts.
    if (type == "object") {
        Json object = Json::object();
        for (const Json& name : schema.value("required", Json::array()))
            object[name.get<std::string>()]
                = fitting(schema["properties"].value(name.get<std::string>(), Json::object()));
        return object;
    }
    // One character, so that it stays within any maxLength of at least 1.
    return "x";
}

// Values of every JSON kind the schema does not take.
std::vector<Json> wronglyTyped(const Json& schema)
{
    // Without a declared type no value is of the wrong one.
    if (declaredTypes(schema).empty())
        return {};
    std::vector<Json> wrong;
    // Null is not among these kinds; hostileCalls tries it on required members only, since an
    // optional member may be given as null.
    const std::pair<const char*, Json> kinds[] = { { "integer", 5 }, { "number", 2.5 }, { "string", "5" },
        { "boolean", true }, { "object", Json::object() }, { "array", Json::array() } };
    for (const auto& [type, value] : kinds) {
        // Every integer is also a number, but not the other way round. A schema of type "number"
        // takes both 5 and 2.5; one of type "integer" takes 5 and leaves 2.5, "5", true, {} and []
        // as wrong.
        const bool taken = declares(schema, type) || (value.is_number() && declares(schema, "number"))
            || (value.is_number_integer() && declares(schema, "integer"));
        if (!taken)
            wrong.push_back(value);
    }
    return wrong;
}

// A call that differs from a fitting one in a single place, so that a refusal can only be about
// that place.
struct HostileCall {
    Json arguments;
    QString member; // the path the refusal must name
    // Goes into the failure message, but walk also compares it with "left out" and "null" to
    // decide whether the answer must say "required". Those two texts have to stay the same in both
    // places.
    std::string what;
};

// The arguments are taken by value, so the caller's base stays whole for the next call. Writing
// through the pointer adds the member if it was not there, which optional members rely on.
Json changed(Json arguments, const Json::json_pointer& at, const Json& value)
{
    arguments[at] = value;
    return arguments;
}

// One call per way a member can break its schema, the rest of the arguments fitting.
void hostileCalls(const Json& schema, const Json& base, const Json::json_pointer& at, const QString& path,
    std::vector<HostileCall>& calls)
{
    // The base must fit the whole tool and already hold an object at the pointer. The pointer and
    // the path name the same place in two forms: the pointer /phases/0/tasks addresses the value,
    // and "phases[0].tasks" is what the refusal has to say.
    const Json required = schema.value("required", Json::array());
    // Kept in a variable because items() only refers to the object it walks; a temporary would be
    // gone before the loop ran.
    const Json properties = schema.value("properties", Json::object());
    // An object that does not say false here is open by the rules of JSON Schema, so an extra
    // member would be no violation.
    if (schema.value("additionalProperties", Json(true)) == false)
        calls.push_back({ changed(base, at / "notDeclared", "x"),
            (path.isEmpty() ? QString() : path + u'.') + QStringLiteral("notDeclared"), "not declared" });
    for (const auto& [name, member] : properties.items()) {
        const Json::json_pointer pointer = at / name;
        const QString memberPath = (path.isEmpty() ? QString() : path + u'.') + QString::fromStdString(name);
        // Leaving a required member out and giving it as null must be refused alike. For an
        // optional member both are allowed, so neither call is made.
        if (std::find(required.begin(), required.end(), name) != required.end()) {
            Json without = base;
            without[at].erase(name);
            calls.push_back({ without, memberPath, "left out" });
            calls.push_back({ changed(base, pointer, nullptr), memberPath, "null" });
        }
        for (const Json& wrong : wronglyTyped(member))
            calls.push_back({ changed(base, pointer, wrong), memberPath, "given " + wrong.dump() });
        // The replacement has the enum's own type, so that the choice is refused and not the type.
        // This relies on no enum holding "none-of-these" or 7.
        if (const auto choices = member.find("enum"); choices != member.end())
            calls.push_back({ changed(base, pointer, declares(member, "string") ? Json("none-of-these") : Json(7)),
                memberPath, "outside its enum" });
        // A minimum of 1 gives 0.0. The value is sent as a float, but a whole one, which the check
        // reads as an integer, so the refusal is about the limit and not the type.
        if (const auto minimum = member.find("minimum"); minimum != member.end())
            calls.push_back({ changed(base, pointer, minimum->get<double>() - 1), memberPath, "below its minimum" });
        if (const auto maximum = member.find("maximum"); maximum != member.end())
            calls.push_back({ changed(base, pointer, maximum->get<double>() + 1), memberPath, "above its maximum" });
        // With a minItems of 0 an empty list is valid and would be no violation.
        if (const auto fewest = member.find("minItems"); fewest != member.end() && fewest->get<int>() > 0)
            calls.push_back({ changed(base, pointer, Json::array()), memberPath, "below its minItems" });
        // One item more than allowed, each of them fitting, so the length is the only thing wrong.
        // A maxItems of 3 gives four items.
        if (const auto most = member.find("maxItems"); most != member.end())
            calls.push_back({ changed(base, pointer,
                                  Json(std::vector<Json>(
                                      most->get<std::size_t>() + 1, fitting(member.value("items", Json::object()))))),
                memberPath, "over its maxItems" });
        // Exactly one character over the cap, which also catches a limit that is off by one.
        if (const auto cap = member.find("maxLength"); cap != member.end())
            calls.push_back({ changed(base, pointer, std::string(cap->get<std::size_t>() + 1, 'a')), memberPath,
                "over its maxLength" });
        if (const auto items = member.find("items"); items != member.end() && declares(member, "array")) {
            // The list as long as it must be, its first item the one tried.
            const auto listOf = [&](const Json& first) {
                // Starts from the shortest list that fits. If that is empty the tried item is
                // added, otherwise it replaces the first one, so that the length does not break
                // minItems as well.
                Json list = fitting(member);
                // The cast gives both branches the type void, as the conditional operator needs.
                list.empty() ? list.push_back(first) : void(list[0] = first);
                return list;
            };
            for (const Json& wrong : wronglyTyped(*items))
                calls.push_back({ changed(base, pointer, listOf(wrong)), memberPath + QStringLiteral("[0]"),
                    "holding " + wrong.dump() });
            // Goes down into the items with a base in which the first item is complete. Each call
            // below then breaks one member of that item, under a path such as "phases[0].title".
            if (items->contains("properties"))
                hostileCalls(*items, changed(base, pointer, listOf(fitting(*items))), pointer / 0,
                    memberPath + QStringLiteral("[0]"), calls);
        }
        // The object may be optional and so absent from the base. It is put in first, because the
        // recursion erases and replaces members inside it.
        if (member.contains("properties"))
            hostileCalls(member, changed(base, pointer, fitting(member)), pointer, memberPath, calls);
    }
}

// Every file under the folder with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    // Keyed by path and therefore in a fixed order, so two snapshots are equal exactly when the
    // same files hold the same bytes. Hidden files are included, since servers keep data in
    // folders that begin with a dot. Folders themselves are not recorded: a new empty one goes
    // unnoticed.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The marker keeps an unreadable file apart from an empty one.
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

// The id "list" is what the callers wait for in replyTo.
Json listRequest()
{
    return Json::parse(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})");
}

// Gives each test its own temporary folder with a project, a design, a work and a data folder, and
// starts the servers with their data directed there. All that the tests compare before and after
// lies under this one folder.
class MCPSchemaEnforcement : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that could not be made.
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(project);
        QDir().mkpath(design);
        QDir().mkpath(work);
        QDir().mkpath(data + QStringLiteral("/Mirovanti/design-knowledge"));
        // A fresh sync stamp: the knowledge server starts no download.
        QFile(data + QStringLiteral("/Mirovanti/design-knowledge/synced-at")).open(QIODevice::WriteOnly);
        QFile theme(design + QStringLiteral("/theme.json"));
        ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
        theme.write("{}");
        // Closed here so that the bytes are on disk before a server reads them.
        theme.close();
        // A board with one phase and one task, both without an id given here; the tests address
        // them as P1 and T1.1. The step does get a fixed id, Saaaaaa, because a later test ticks
        // it by that name.
        TaskPlan plan;
        plan.goal = QStringLiteral("Ship it");
        const QString phase = plan.addPhase(QStringLiteral("Setup"));
        ProjectTask task(QString(), QStringLiteral("Write the parser"));
        task.subtasks = { { QStringLiteral("Saaaaaa"), QStringLiteral("Draft"), false } };
        plan.addTask(phase, task);
        TaskFile(project).write(plan);
    }

    // XDG_DATA_HOME moves the user's data into the temporary folder, so real data is neither read
    // nor changed. Both download origins point at a port of this machine, so a sync that does
    // start asks no public service.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = test::mcpModeEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));
        return env;
    }

    // Walks the tools of the server `arguments` start; answers how many calls it made.
    int walk(const QStringList& arguments, const char* warmUp = nullptr)
    {
        // One process answers all the calls of a walk, so a refused call must also leave the
        // server able to answer the next one.
        MCPProcess server(arguments, environment(), project);
        server.send(listRequest());
        const auto listed = server.replyTo(Json("list"));
        // The fatal assertions of GoogleTest need a function that returns void, so this one
        // records the failure and answers 0, which the caller reports too.
        EXPECT_TRUE(listed) << arguments.join(u' ').toStdString();
        if (!listed)
            return 0;
        // A reading call first, so whatever the server builds on its first call is in place.
        if (warmUp)
            server.callTool(QString::fromLatin1(warmUp), Json::object());
        // Taken after the warm-up call; otherwise the files it creates would look like the work of
        // a refused call.
        const auto before = filesUnder(folder.path());
        int calls = 0;
        for (const Json& tool : (*listed)["result"]["tools"]) {
            const QString name = QString::fromStdString(tool["name"].get<std::string>());
            const Json& schema = tool["inputSchema"];
            std::vector<HostileCall> hostile;
            // Starts at the root with an empty pointer and an empty path, so members of the top
            // level are named without a prefix.
            hostileCalls(schema, fitting(schema), Json::json_pointer(), {}, hostile);
            for (const HostileCall& call : hostile) {
                const Json result = server.callTool(name, call.arguments);
                const QString text = MCPProcess::resultText(result);
                // The arguments are cut to 120 characters, because a call over a maxLength can be
                // very long.
                const std::string label = arguments.first().toStdString() + ' ' + name.toStdString() + ": "
                    + call.member.toStdString() + ' ' + call.what + ' ' + call.arguments.dump().substr(0, 120);
                // An answer without isError counts as a success, and so as a failure of this test.
                EXPECT_TRUE(result.value("isError", false)) << label << " → " << text.toStdString();
                EXPECT_TRUE(text.contains(call.member)) << label << " → " << text.toStdString();
                if (call.what == "left out" || call.what == "null")
                    EXPECT_TRUE(text.contains(QStringLiteral("required"))) << label << " → " << text.toStdString();
                ++calls;
            }
        }
        // Compared once after all calls: a difference tells which server wrote something, but not
        // which call did it.
        EXPECT_EQ(filesUnder(folder.path()), before) << arguments.join(u' ').toStdString();
        return calls;
    }

    // Must stay the first member. Members are initialised in the order of their declaration, and
    // the paths below are built from this folder's path.
    QTemporaryDir folder;
    QString project = folder.path() + QStringLiteral("/project");
    QString design = folder.path() + QStringLiteral("/design");
    QString work = folder.path() + QStringLiteral("/work");
    QString data = folder.path() + QStringLiteral("/data");
};

TEST_F(MCPSchemaEnforcement, EveryServerRefusesWhatItsToolsDoNotDeclareAndWritesNothing)
{
    // The design studio is started twice, once for a project and once read-only for a work
    // project, since the tools and schemas it lists can depend on how it was started.
    const QString workProject = QStringLiteral("6F1D2C3B-4A59-4E6F-8A7B-9C0D1E2F3A4B");
    struct Server {
        QStringList arguments;
        const char* warmUp;
    };
    // The warm-up names a tool that can be called with empty arguments; nullptr means that the
    // server needs no such call before the snapshot.
    const Server servers[] = {
        { { QStringLiteral("--mcp"), QStringLiteral("--project"), project }, "plan_read" },
        { { QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project }, nullptr },
        { { QStringLiteral("--mcp-browser") }, nullptr },
        { { QStringLiteral("--mcp-design-knowledge") }, "status" },
        { { QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), design }, nullptr },
        { { QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"), QStringLiteral("--work-project"),
              workProject, QStringLiteral("--work"), work },
            nullptr },
        { { QStringLiteral("--mcp-design"), QStringLiteral("--project"), project }, nullptr },
    };
    // A server that lists no tools would otherwise pass without a single check, so each walk has
    // to make at least one call.
    for (const Server& server : servers)
        EXPECT_GT(walk(server.arguments, server.warmUp), 0) << server.arguments.join(u' ').toStdString();
}

// Every text member of a tool that writes, also inside lists, has a cap; every
// object it takes refuses members it does not declare.
void expectBounded(const Json& schema, const std::string& where)
{
    // A text with an enum needs no cap, since its choices already limit it. The place grows with
    // the recursion, so a failure reads like "plan_write.phases[].tasks[].title has no maxLength".
    if (declares(schema, "string") && !schema.contains("enum"))
        EXPECT_TRUE(schema.contains("maxLength")) << where << " has no maxLength";
    if (declares(schema, "object")) {
        // A missing additionalProperties counts as true, so leaving it out fails just as allowing
        // it does.
        EXPECT_EQ(schema.value("additionalProperties", Json(true)), Json(false)) << where << " takes any member";
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, member] : properties.items())
            expectBounded(member, where + '.' + name);
    }
    if (const auto items = schema.find("items"); items != schema.end())
        expectBounded(*items, where + "[]");
}

// The names are compared as JSON values, and a schema without "required" requires nothing.
bool requiresMember(const Json& schema, const char* member)
{
    const Json required = schema.value("required", Json::array());
    return std::find(required.begin(), required.end(), Json(member)) != required.end();
}

TEST_F(MCPSchemaEnforcement, EveryToolThatWritesCapsEveryTextAndRequiresEveryListItReplaces)
{
    struct Server {
        QStringList arguments;
        // Listed by hand, as nothing in a tool's schema is used here to tell that it writes. A new
        // writing tool is covered only once its name is added below.
        std::vector<std::string> writingTools;
    };
    const Server servers[] = {
        { { QStringLiteral("--mcp"), QStringLiteral("--project"), project },
            { "task_add", "task_update", "task_status", "task_move", "task_delete", "subtask_add", "subtask_set",
                "subtask_delete", "phase_add", "phase_update", "phase_delete", "goal_set", "plan_write" } },
        { { QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project },
            { "memory_remember", "memory_verify" } },
        { { QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), design },
            { "design_pick", "design_template_apply", "design_delegate" } },
        { { QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"), QStringLiteral("--work-project"),
              QStringLiteral("6F1D2C3B-4A59-4E6F-8A7B-9C0D1E2F3A4B"), QStringLiteral("--work"), work },
            { "design_export" } },
        { { QStringLiteral("--mcp-design"), QStringLiteral("--project"), project }, { "design_pick" } },
    };
    for (const Server& server : servers) {
        MCPProcess process(server.arguments, environment(), project);
        process.send(listRequest());
        const auto listed = process.replyTo(Json("list"));
        ASSERT_TRUE(listed) << server.arguments.join(u' ').toStdString();
        // The schemas are copied by name, so the names below need not be in the order the server
        // lists them.
        std::map<std::string, Json> schemas;
        for (const Json& tool : (*listed)["result"]["tools"])
            schemas[tool["name"].get<std::string>()] = tool["inputSchema"];
        for (const std::string& name : server.writingTools) {
            // Has to come before the lookup by [], which would add an empty schema for a name that
            // is not there.
            ASSERT_TRUE(schemas.contains(name)) << name;
            expectBounded(schemas[name], name);
        }
        // plan_write replaces the whole board, so a forgotten list would delete what it leaves
        // out. Both the phases and the tasks of each phase must therefore be required, so that a
        // deletion has to be written as an empty list.
        if (schemas.contains("plan_write")) {
            const Json& plan = schemas["plan_write"];
            EXPECT_TRUE(requiresMember(plan, "phases"));
            EXPECT_TRUE(requiresMember(plan["properties"]["phases"]["items"], "tasks"));
        }
    }
}

// Calls an agent makes by mistake that would otherwise answer success: each is
// refused in words, and the board stays as it was to the byte.
TEST_F(MCPSchemaEnforcement, TheTasksServerRefusesAMisspeltMemberAMissingListAndArgumentsThatAreNoObject)
{
    MCPProcess server({ QStringLiteral("--mcp"), QStringLiteral("--project"), project }, environment(), project);
    // Lets the server create whatever its first call needs before the snapshot is taken.
    server.callTool(QStringLiteral("plan_read"), Json::object());
    const auto before = filesUnder(folder.path());
    struct Case {
        const char* tool;
        std::string arguments;
        QString refusal;
        // Most cases are refusals; those that answer in words without being an error set this to
        // false.
        bool isError = true;
    };
    // The start shared by the refusals of an id. Each case adds the id as the answer shows it: a
    // character that cannot be seen is written out, so U+202E comes back as "<U+202E>", while a
    // backslash stays as it is.
    const QString unsafeID = QStringLiteral(
        "id must not hold a path separator, a control or format character, or begin with - \u2014 got ");
    // The texts are compared whole, so a changed wording or a new member of a task has to be
    // carried over here. Nested members are named by their full path, counted from 0: the second
    // phase without tasks is "phases[1].tasks", although the first phase of the same call is
    // valid.
    const Case cases[] = {
        { "task_update", R"({"id":"T1.1","state":"done"})",
            "state is not a member of task_update — it takes acceptance, dependsOn, detail, estimate, files, id, "
            "priority, status, subtasks and title" },
        { "plan_write", R"({"phases":[{"id":"P1","title":"Renamed"}]})",
            "phases[0].tasks is required: plan_write replaces the whole board; phase_update changes only a phase's "
            "title and summary" },
        { "plan_write", R"({"phases":[{"id":"P1","title":"Renamed","tasks":[]},{"title":"Two","tasks":null}]})",
            "phases[1].tasks is required: plan_write replaces the whole board; phase_update changes only a phase's "
            "title and summary" },
        { "plan_write", R"({"phases":[{"title":"One","tasks":[{"title":"A","state":"done"}]}]})",
            "phases[0].tasks[0].state is not a member of phases[0].tasks[0] — it takes acceptance, dependsOn, "
            "detail, estimate, files, id, priority, status, subtasks and title" },
        { "task_update", "[1,2]", "arguments must be an object" },
        { "task_add", R"("Write the parser")", "arguments must be an object" },
        { "goal_set", R"({"goal":"Ship it","phases":[]})", "phases is not a member of goal_set — it takes goal" },
        { "task_add", R"({"title":"T","estimate":"2 hours, perhaps three, depending on the review"})",
            "estimate must be at most 40 characters — got 47" },
        // A member left out or null changes nothing, and the answer says so.
        { "task_update", R"({"id":"T1.1","detail":null})", "Nothing to change in T1.1.", false },
        { "task_update", R"({"id":"T1.1"})", "Nothing to change in T1.1.", false },
        { "task_update", R"({"id":"T1.1","dependsOn":["T1.1"]})", "T1.1 cannot depend on itself" },
        { "plan_write", R"({"phases":[{"title":"P","tasks":[{"id":"T1.1","title":"A","dependsOn":["T1.1"]}]}]})",
            "T1.1 cannot depend on itself" },
        // Ids name a board's files and show in every view.
        { "plan_write", R"({"phases":[{"title":"P","tasks":[{"id":"../../../../outside/EVIL-trav","title":"A"}]}]})",
            unsafeID + "../../../../outside/EVIL-trav" },
        { "plan_write", R"({"phases":[{"title":"P","tasks":[{"id":"-rf","title":"A"}]}]})", unsafeID + "-rf" },
        { "plan_write", R"({"phases":[{"title":"P","tasks":[{"id":"T\u202e1.1","title":"A"}]}]})",
            unsafeID + "T<U+202E>1.1" },
        { "plan_write", R"({"phases":[{"title":"P","tasks":[{"id":"T\u00001","title":"A"}]}]})",
            unsafeID + "T<U+0000>1" },
        { "plan_write", R"({"phases":[{"id":"P\\1","title":"P","tasks":[]}]})", unsafeID + "P\\1" },
        // A huge argument comes back in part, with its length.
        { "task_get", R"({"id":")" + std::string(300, 'x') + R"("})",
            QStringLiteral("no such task: ") + QString(200, u'x') + QStringLiteral("\u2026(300 characters)") },
    };
    for (const Case& c : cases) {
        const Json result = server.callTool(QString::fromLatin1(c.tool), Json::parse(c.arguments));
        // The default is the opposite of what is expected, so an answer without isError fails in
        // either case.
        EXPECT_EQ(result.value("isError", !c.isError), c.isError) << c.arguments;
        EXPECT_EQ(MCPProcess::resultText(result), c.refusal) << c.arguments;
    }
    // Holds for the whole table, including the two calls that succeed with nothing to change.
    EXPECT_EQ(filesUnder(folder.path()), before);

    // An empty list still empties a phase, as it was asked to.
    const Json emptied = server.callTool(
        QStringLiteral("plan_write"), Json::parse(R"({"phases":[{"id":"P1","title":"Setup","tasks":[]}]})"));
    // The same call with "tasks" left out is refused above. Written as an empty list it is a clear
    // request, and the only task of the board goes.
    EXPECT_FALSE(emptied.value("isError", true)) << MCPProcess::resultText(emptied).toStdString();
    EXPECT_EQ(TaskFile(project).read().totalCount(), 0);
}

// A whole number written with a fraction part of zero is the number it is, to
// the tool as to the check.
TEST_F(MCPSchemaEnforcement, AWholeNumberWrittenAsAFloatIsReadAsThatNumber)
{
    const QString corpus = data + QStringLiteral("/Mirovanti/design-knowledge/corpus/motion/docs/");
    QDir().mkpath(corpus);
    // Eight matching pages are more than either limit used below, so the limit and not the supply
    // decides how many hits come back.
    for (int i = 0; i < 8; ++i) {
        QFile page(corpus + QStringLiteral("numbat-%1.md").arg(i));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("# Numbat " + QByteArray::number(i) + "\n\nA numbat page.");
    }
    MCPProcess server({ QStringLiteral("--mcp-design-knowledge") }, environment(), project);
    const auto hits = [&](const char* arguments) {
        const QString text = MCPProcess::resultText(server.callTool(QStringLiteral("search"), Json::parse(arguments)));
        // Counts the separators between hits and adds one: five hits have four separators. A text
        // without any counts as one, so an error message would too; the limits of 5 and 3 keep
        // clear of that.
        return text.count(QStringLiteral("\n\n---\n\n")) + 1;
    };
    EXPECT_EQ(hits(R"({"query":"numbat","limit":5.0})"), 5);
    EXPECT_EQ(hits(R"({"query":"numbat","limit":3})"), 3);
    // One above the highest limit allowed. The wording shows that this server puts backquotes
    // around the names of members.
    EXPECT_EQ(MCPProcess::resultText(
                  server.callTool(QStringLiteral("search"), Json::parse(R"({"query":"numbat","limit":31})"))),
        QStringLiteral("`limit` must be a whole number from 1 to 30"));

    const QString shots = project + QStringLiteral("/.mirovanti/design/_design/.shots/");
    QDir().mkpath(shots);
    // With two widths on disk the answer has to pick the one asked for.
    for (const char* width : { "768", "1200" }) {
        QFile shot(shots + QStringLiteral("home@%1.png").arg(QLatin1String(width)));
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        // The eight bytes of the PNG signature, with no real image behind them; the tool only has
        // to find the shot here and name it.
        shot.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + "shot");
    }
    MCPProcess canvas({ QStringLiteral("--mcp-design"), QStringLiteral("--project"), project }, environment(), project);
    // The file name holds "768", so a width carried on as "768.0" would not lead to it.
    EXPECT_EQ(MCPProcess::resultText(
                  canvas.callTool(QStringLiteral("design_shot"), Json::parse(R"({"artboard":"home","width":768.0})"))),
        QStringLiteral("home at 768px."));
}

// The two members the tasks tools take beyond a plain reading of their
// schemas: a step ticked when `done` is left out, steps replaced by `subtasks`.
TEST_F(MCPSchemaEnforcement, TheTasksToolsStillTakeWhatTheirSchemasLeaveOpen)
{
    MCPProcess server({ QStringLiteral("--mcp"), QStringLiteral("--project"), project }, environment(), project);
    // The call leaves "done" out, and the step is ticked all the same.
    const Json ticked
        = server.callTool(QStringLiteral("subtask_set"), Json::parse(R"({"task":"T1.1","subtask":"Saaaaaa"})"));
    EXPECT_EQ(MCPProcess::resultText(ticked), QStringLiteral("Saaaaaa is done."));
    const Json replaced
        = server.callTool(QStringLiteral("task_update"), Json::parse(R"({"id":"T1.1","subtasks":["One","Two"]})"));
    EXPECT_FALSE(replaced.value("isError", true)) << MCPProcess::resultText(replaced).toStdString();
    // Read back from the file rather than from the answer, so this shows what was really stored.
    // The ticked step is gone: the two new ones take its place, and the first of them starts
    // unticked.
    const auto task = TaskFile(project).read().task(QStringLiteral("T1.1"));
    ASSERT_TRUE(task);
    ASSERT_EQ(task->subtasks.size(), 2u);
    EXPECT_EQ(task->subtasks[0].title, QStringLiteral("One"));
    EXPECT_FALSE(task->subtasks[0].done);
}

// What the check itself says, for the kinds of schema the walk cannot reach.
TEST(MCPSchemaViolation, NamesTheMemberAndTheRuleInWords)
{
    // Each member carries one rule or one pairing of rules, so a case can break a single one. Only
    // "s" is closed; the top level says nothing about further members, which is why {"open":1}
    // beside "a" is taken.
    const Json tool = Json::parse(R"({"name":"t","inputSchema":{"type":"object","required":["a"],"properties":{
        "a":{"type":"string","maxLength":3},
        "n":{"type":"integer","minimum":1},
        "w":{"type":"integer","enum":[1200,768,390]},
        "c":{"type":"integer","minimum":1,"maximum":4},
        "k":{"type":"string","enum":["doc","recipe","pattern"]},
        "m":{"type":["string","null"]},
        "l":{"type":"array","items":{"type":"object","required":["cmd"],"properties":{"cmd":{"type":"string"}}}},
        "x":{"type":"number","maximum":2},
        "o":{"type":"array","minItems":2,"maxItems":3,"items":{"type":"string"}},
        "f":{"type":"array","minItems":1},
        "s":{"type":"object","additionalProperties":false,"properties":{"t":{"type":"string"}}}}}})");
    // The form puts each name in backquotes, with %1 standing for the member's path. It applies to
    // every name in a refusal, also to those in the list of members an object takes.
    const MCPSchema::Wording quoted { .memberForm = QStringLiteral("`%1`") };
    struct Case {
        const char* arguments;
        const char* refusal; // empty: taken
        bool quotes = false;
    };
    // Length is counted in characters, not bytes: "ééé" takes six bytes in UTF-8 and still fits a
    // cap of 3. Where a minimum and a maximum are both set, a fraction and a value out of range
    // get the same sentence, as 2.5, 0 and 5 do for "c". With only a minimum, as for "n", the type
    // and the limit are refused in different words.
    const Case cases[] = {
        { R"({"a":"abc","n":3.0,"w":768.0,"m":null,"l":[]})", "" },
        { R"({"a":"ééé"})", "" },
        { R"({"a":"abcd"})", "a must be at most 3 characters — got 4" },
        { R"({"a":"éééé"})", "a must be at most 3 characters — got 4" },
        { R"({})", "a is required" },
        { R"({"a":null})", "`a` is required", true },
        { R"({"a":1})", "`a` must be a string — got a number", true },
        { R"({"a":"x","n":0})", "n must be at least 1 — got 0" },
        { R"({"a":"x","n":2.5})", "n must be a whole number — got a number" },
        { R"({"a":"x","w":1})", "w must be 1200, 768 or 390, not 1" },
        { R"({"a":"x","c":2.5})", "c must be a whole number from 1 to 4" },
        { R"({"a":"x","c":0})", "c must be a whole number from 1 to 4" },
        { R"({"a":"x","c":4})", "" },
        { R"({"a":"x","c":5})", "c must be a whole number from 1 to 4" },
        { R"({"a":"x","c":4.0})", "" },
        { R"({"a":"x","x":2.5})", "x must be at most 2 — got 2.5" },
        { R"({"a":"x","o":["p"]})", "o must hold from 2 to 3 items — got 1" },
        { R"({"a":"x","o":["p","q","r","s"]})", "o must hold from 2 to 3 items — got 4" },
        { R"({"a":"x","f":[]})", "f must hold at least 1 item — got 0" },
        { R"({"a":"x","o":["p","q"]})", "" },
        { R"({"a":"x","s":{"t":"u"}})", "" },
        { R"({"a":"x","s":{"t":"u","v":1}})", "s.v is not a member of s — it takes t" },
        { R"({"a":"x","s":{"t":"u","v":1}})", "`s.v` is not a member of `s` — it takes `t`", true },
        { R"({"a":"x","open":1})", "" },
        { R"({"a":"x","k":"nope"})", "k must be doc, recipe or pattern, not nope" },
        { R"({"a":"x","m":5})", "m must be a string or null — got a number" },
        { R"({"a":"x","l":"open"})", "l must be a list of objects — got a string" },
        { R"({"a":"x","l":[{"cmd":"open"},{}]})", "l[1].cmd is required" },
        { R"({"a":"x","l":[{"cmd":["open"]}]})", "l[0].cmd must be a string — got a list" },
    };
    for (const Case& c : cases) {
        // No value means that the arguments are taken; it is read as an empty text below to match
        // the empty refusals of the table.
        const auto refusal
            = MCPSchema::violation(tool, Json::parse(c.arguments), c.quotes ? quoted : MCPSchema::Wording {});
        EXPECT_EQ(refusal.value_or(QString()), QString::fromUtf8(c.refusal)) << c.arguments;
    }
    MCPSchema::Wording explained;
    // The key is the tool's name, a dot and the member's path. Such a text replaces the plain "a
    // is required" in full.
    explained.absentRefusals.insert(QStringLiteral("t.a"), QStringLiteral("a is required: say what"));
    EXPECT_EQ(MCPSchema::violation(tool, Json::object(), explained), QStringLiteral("a is required: say what"));
    const Json list = Json::parse(R"({"name":"w","inputSchema":{"type":"object","properties":{"p":{"type":"array",
        "items":{"type":"object","required":["q"],"properties":{"q":{"type":"array"}}}}}}})");
    MCPSchema::Wording lists;
    // Inside a list the key has empty brackets and so covers every item, while %1 is filled with
    // the real place. The first item has an empty "q", which counts as present, so the refusal
    // names "p[1].q".
    lists.absentRefusals.insert(QStringLiteral("w.p[].q"), QStringLiteral("%1 is required: or all is lost"));
    EXPECT_EQ(MCPSchema::violation(list, Json::parse(R"({"p":[{"q":[]},{}]})"), lists),
        QStringLiteral("p[1].q is required: or all is lost"));
}

} // namespace
