#pragma once

#include "core/Models/TintColor.h"

#include <QString>

namespace mirovanti {

// How a tool call looks in the transcript, from the tool's name exactly as the
// agent reports it (case-sensitive, never trimmed). MCP tools ("mcp__server__tool")
// read as "server · tool"; the app's own browser servers read "browser".
struct ToolStyle {
    static QString label(const QString& name);
    // Name of the symbol image in front of the row.
    static QString symbol(const QString& name);
    // Agent tools take the conversation's own tint.
    static TintColor tint(const QString& name, TintColor project);
    // Whether the row's summary is set in the monospaced face.
    static bool isCode(const QString& name);
};

} // namespace mirovanti
