#pragma once

// The project memory MCP server (stdio, `--mcp-memory`): agents search,
// read, remember and verify the project's decisions and facts. Tool calls
// run one at a time; each change of the memory files is followed by a
// refresh of the project's memory search index.

#include "core/Foundation/Json.h"

#include <QString>
#include <functional>
#include <vector>

namespace mirovanti {
namespace MemoryMCP {

inline const QString serverName = QStringLiteral("memory");
// What the server tells a client at initialize; also given to the agents' briefing.
inline const QString instructions = QStringLiteral(
    "პროექტის მეხსიერება `.mirovanti/memory/`-შია. მნიშვნელოვანი ცვლილების წინ (ბიბლიოთეკის არჩევა, არქიტექტურული "
    "ცვლილება, რამის მიტოვება) `memory_search`-ით მოძებნე გადაწყვეტილება, რომელსაც ცვლილება ეწინააღმდეგება. თუ იპოვე, "
    "გაჩერდი და ადამიანს ჰკითხე; არ გადაწყვიტო თავად. გადაწყვეტილების მიღების ან ჩიხში შესვლის შემდეგ "
    "`memory_remember` გამოიძახე. `needs-review` ჩანაწერს ნდობით არ მოეკიდო: ჯერ წყარო ნახე.\n"
    "Project memory lives in .mirovanti/memory/ — search it before changing direction, remember after deciding.");

struct Tool {
    // The tools/list entry: name, description and input schema.
    Json listed;
    // Whether a call may change the memory files (informational: every tool is served).
    bool writes = false;
    // Answers the result text for the arguments and the project folder; a
    // refusal is an MCPError, a failure of the store its own error.
    std::function<QString(const Json& arguments, const QString& projectPath)> run;
};

// memory_search, memory_read, memory_remember, memory_verify.
const std::vector<Tool>& tools();

// Runs the named tool; failures are thrown with the text the agent reads.
QString call(const QString& name, const Json& arguments, const QString& projectPath);

// Serves the project's memory until input ends, then exits with status 0.
[[noreturn]] void run(const QString& projectPath);

} // namespace MemoryMCP
} // namespace mirovanti
