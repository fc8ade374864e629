#pragma once

#include <QString>
#include <variant>

namespace mirovanti {

// One Claude tool rule text ("Bash", "Edit(//work/ref/**)", "mcp__files__read")
// read for what it means to the other engines.
struct ToolRule {
    struct McpServer { QString server; bool operator==(const McpServer&) const = default; };
    struct McpTool { QString server; QString tool; bool operator==(const McpTool&) const = default; };
    struct FileWrites { QString tool; bool operator==(const FileWrites&) const = default; };
    struct PathWrites { QString path; bool operator==(const PathWrites&) const = default; };
    struct Other { QString text; bool operator==(const Other&) const = default; };
    struct WebSearch { bool operator==(const WebSearch&) const = default; };
    struct Subagents { bool operator==(const Subagents&) const = default; };
    struct Questions { bool operator==(const Questions&) const = default; };
    struct Shell { bool operator==(const Shell&) const = default; };

    using Case = std::variant<McpServer, McpTool, FileWrites, PathWrites, Other, WebSearch, Subagents, Questions, Shell>;

    // Never fails: anything without a meaning of its own is `Other`.
    explicit ToolRule(const QString& text);
    ToolRule(Case value) : rule(std::move(value)) {}

    Case rule;

    template <typename T>
    const T* as() const { return std::get_if<T>(&rule); }

    bool operator==(const ToolRule&) const = default;
};

} // namespace mirovanti
