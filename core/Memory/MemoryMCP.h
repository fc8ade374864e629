#pragma once

#include <QString>

namespace mirovanti {

// The project memory MCP server (stdio). Until its tools exist it serves none.
namespace MemoryMCP {

inline const QString serverName = QStringLiteral("memory");
// What the server tells a client at initialize; also given to the agents' briefing.
inline const QString instructions = QStringLiteral(
    "პროექტის მეხსიერება `.mirovanti/memory/`-შია. მნიშვნელოვანი ცვლილების წინ (ბიბლიოთეკის არჩევა, არქიტექტურული "
    "ცვლილება, რამის მიტოვება) `memory_search`-ით მოძებნე გადაწყვეტილება, რომელსაც ცვლილება ეწინააღმდეგება. თუ იპოვე, "
    "გაჩერდი და ადამიანს ჰკითხე; არ გადაწყვიტო თავად. გადაწყვეტილების მიღების ან ჩიხში შესვლის შემდეგ "
    "`memory_remember` გამოიძახე. `needs-review` ჩანაწერს ნდობით არ მოეკიდო: ჯერ წყარო ნახე.\n"
    "Project memory lives in .mirovanti/memory/ — search it before changing direction, remember after deciding.");
[[noreturn]] void run(const QString& projectPath);

} // namespace MemoryMCP
} // namespace mirovanti
