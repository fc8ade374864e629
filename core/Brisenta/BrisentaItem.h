#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti {

// One row of a side chat: a message, a tool call or a note.
struct BrisentaItem {
    enum class Kind { assistant, tool, userMessage, note };
    enum class ToolStatus { pending, ok, error };
    enum class Tone { system, stderr_, info };

    QString id;
    Kind kind = Kind::note;
    QString text; // messages and notes
    QString name; // tool rows
    Json input = Json::object(); // a tool's input
    ToolStatus status = ToolStatus::pending; // meaningful for tool rows only
    QString result;
    Tone tone = Tone::info;

    // The input and the tone take no part.
    friend bool operator==(const BrisentaItem& a, const BrisentaItem& b)
    {
        return a.id == b.id && a.kind == b.kind && a.text == b.text && a.name == b.name && a.status == b.status
            && a.result == b.result;
    }
};

template <>
struct EnumNames<BrisentaItem::Kind> {
    static constexpr std::pair<BrisentaItem::Kind, const char*> table[] = {
        {BrisentaItem::Kind::assistant, "assistant"},
        {BrisentaItem::Kind::tool, "tool"},
        {BrisentaItem::Kind::userMessage, "userMessage"},
        {BrisentaItem::Kind::note, "note"},
    };
};

template <>
struct EnumNames<BrisentaItem::ToolStatus> {
    static constexpr std::pair<BrisentaItem::ToolStatus, const char*> table[] = {
        {BrisentaItem::ToolStatus::pending, "pending"},
        {BrisentaItem::ToolStatus::ok, "ok"},
        {BrisentaItem::ToolStatus::error, "error"},
    };
};

template <>
struct EnumNames<BrisentaItem::Tone> {
    static constexpr std::pair<BrisentaItem::Tone, const char*> table[] = {
        {BrisentaItem::Tone::system, "system"},
        {BrisentaItem::Tone::stderr_, "stderr"},
        {BrisentaItem::Tone::info, "info"},
    };
};

} // namespace mirovanti
