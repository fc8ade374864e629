// What the browser MCP server tells an agent about itself and its one tool.
#include "core/Agent/BrowserMCPServer.h"

namespace mirovanti {

namespace {

// Reaches the agent through descriptor(). Its command list is prose kept by hand beside
// commands(), so a command added or renamed there has to be changed here as well. Two promises
// rest on callTool(): it asks for screenshots inline, which content() then returns as images, and
// it forwards the agent's `tab` name with the batch.
const char* const browserToolDescription
    = "Open, look at and act on the browser panel beside the conversation, several steps at a time.\n\n"
      "Every URL you want the person to see goes here with `open <url>`, never through the shell: a page opened any "
      "other way lands in a different browser that this tool cannot follow.\n\n"
      "Steps run in order against the same page and come back as one array. Put every step whose arguments you "
      "already know into the same call (open and snapshot; fill, fill, submit and snapshot), and split only where the "
      "next step depends on the last answer, which in practice means the refs.\n\n"
      "Commands:\n"
      "`open <url>` point the panel somewhere\n"
      "`snapshot` the page as an accessibility tree with refs\n"
      "`text | html` readable text or raw HTML\n"
      "`screenshot` the page as a picture in this same result\n"
      "`click | hover | submit` act on a ref\n"
      "`fill | select` a ref and a value\n"
      "`point <ref> [text]` point at an element so the person sees it\n"
      "`unpoint` clear the pointer\n"
      "`back | forward | reload | url`\n"
      "`js` run JavaScript and return its result\n"
      "`tabs | newtab | tab | closetab`\n\n"
      "When the session runs more than one agent at once, each passes `tab`, a short name for itself, on every call, "
      "and then works in a tab of its own named on the strip; without it they all drive the same page.\n\n"
      "Refs come from the latest snapshot and belong to it, so a batch that changed the page should end with another "
      "snapshot. Prefer snapshot to screenshot: it is smaller, and it is what can be acted on. A screenshot is for a "
      "genuinely visual question such as layout, charts or canvas.";

// The input schema; the step limit and the command list are put in at run time.
const char* const browserToolSchema = R"({
  "type": "object",
  "required": ["steps"],
  "properties": {
    "steps": {
      "type": "array", "minItems": 1, "description": "The steps to run, in order.",
      "items": {
        "type": "object", "required": ["cmd"],
        "properties": {
          "cmd": {"type": "string"},
          "url": {"type": "string", "description": "for open"},
          "ref": {"type": "string", "description": "for click, fill, select, hover, submit, point"},
          "value": {"type": "string", "description": "for fill and select"},
          "text": {"type": "string", "description": "for point: what the element is, or why it matters"},
          "script": {"type": "string", "description": "for js"},
          "limit": {"type": "integer", "description": "how many nodes a snapshot returns"},
          "index": {"type": "integer", "description": "for tab, closetab"}
        }
      }
    },
    "tab": {
      "type": "string",
      "description": "Your own tab, when this session is running more than one agent at a time. Pass the same short name on every call — without it every agent drives the same page and the other one's next click lands on yours. It is shown on the tab so the person can watch each of you."
    },
    "stopOnError": {
      "type": "boolean",
      "description": "Stop at the first failing step. On by default, because a ref that has gone stale makes every step after it meaningless."
    }
  }
})";

} // namespace

// The command names offered to the agent, in the order they take in the schema's enum. callTool()
// doesn't compare a step's cmd with this list, so adding a name here announces a command but
// doesn't implement it.
const QStringList& BrowserMCPServer::commands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. C++ runs this initialisation once even if several threads arrive together.
    static const QStringList names = {
        QStringLiteral("open"),
        QStringLiteral("url"),
        QStringLiteral("snapshot"),
        QStringLiteral("text"),
        QStringLiteral("html"),
        QStringLiteral("screenshot"),
        QStringLiteral("click"),
        QStringLiteral("fill"),
        QStringLiteral("select"),
        QStringLiteral("hover"),
        QStringLiteral("submit"),
        QStringLiteral("point"),
        QStringLiteral("unpoint"),
        QStringLiteral("back"),
        QStringLiteral("forward"),
        QStringLiteral("reload"),
        QStringLiteral("js"),
        QStringLiteral("tabs"),
        QStringLiteral("newtab"),
        QStringLiteral("tab"),
        QStringLiteral("closetab"),
    };
    return names;
}

Json BrowserMCPServer::descriptor()
{
    // The lambda runs once; each call returns a copy of its result, so a caller may change or move
    // what it gets.
    static const Json tool = [] {
        // Exceptions stay on in this parse: a slip in the schema text throws when serve() asks for
        // the descriptor, before it takes any call.
        Json schema = Json::parse(browserToolSchema);
        // operator[] creates a key it doesn't find, so these paths must match the schema text;
        // after a rename the limit would land on a new, stray entry without an error. The
        // references point into schema and must not be used once it is moved.
        Json& steps = schema["properties"]["steps"];
        // The same constant callTool() checks, so the announced limit and the enforced one stay
        // equal: 24 steps pass, 25 are refused.
        steps["maxItems"] = maxSteps;
        Json& cmd = steps["items"]["properties"]["cmd"];
        // The schema text has no "enum" for cmd. The first push_back turns the null it finds into
        // an array, which then grows from "open" to "closetab".
        for (const QString& name : commands())
            cmd["enum"].push_back(name.toStdString());
        return Json { { "name", "browser" }, { "description", browserToolDescription },
            { "inputSchema", std::move(schema) } };
    }();
    return tool;
}

// Guidance for the server as a whole, which serve() hands over apart from the tool's description:
// it says when to use the browser panel and why steps belong together in one call, and leaves the
// commands to descriptor().
QString BrowserMCPServer::instructions()
{
    return QStringLiteral(
        "The browser the person is watching: a panel inside Mirovanti, beside the terminal this session is running "
        "in. When you are asked to open something in the browser, this is where it goes.\n\n"
        "Never shell out to `open`, `xdg-open` or anything else that launches a browser: that hands the page to a "
        "separate application that nothing here can see or drive. Use this tool to open a page as much as to read "
        "one: a dev server you just started, a page you just changed, a URL you were asked to show.\n\n"
        "One call runs as many steps as you like, in order, against the same page. Each call is a turn that re-reads "
        "the whole conversation, so the price of browser work is the number of calls rather than the size of any one "
        "answer: put what you already know into one call.");
}

} // namespace mirovanti
