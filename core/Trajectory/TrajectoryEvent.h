#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Harness/HarnessItem.h"

#include <QDateTime>
#include <optional>

namespace mirovanti {

struct TrajectoryUsage {
    qint64 input = 0;
    qint64 output = 0;
    qint64 cacheRead = 0;
    qint64 cacheCreation = 0;

    friend bool operator==(const TrajectoryUsage&, const TrajectoryUsage&) = default;
};

// One step of a Claude Code session, rebuilt from one transcript line or one
// content block of it.
struct TrajectoryEvent {
    enum class Source { system, user, context, assistant, thinking, tool, result, meta };

    QString id;
    std::optional<QString> parentID;
    Source source = Source::meta;
    QDateTime timestamp;
    int turn = 0;
    int step = 0;
    bool isSidechain = false;
    QString toolName;
    std::optional<QString> toolUseID;
    bool isError = false;
    QString preview;  // one line, at most 301 characters and "…"
    QString fullText; // prompts and text blocks, at most 20,000 characters
    std::vector<HarnessMessageAttachment> attachments;
    qint64 offset = 0; // of the line in the transcript
    qint64 length = 0; // of the line, without its line feed
    int blockIndex = 0;
    std::optional<QString> model;
    std::optional<TrajectoryUsage> usage;
    std::optional<double> duration;

    friend bool operator==(const TrajectoryEvent&, const TrajectoryEvent&) = default;
};

template <>
struct EnumNames<TrajectoryEvent::Source> {
    static constexpr std::pair<TrajectoryEvent::Source, const char*> table[] = {
        {TrajectoryEvent::Source::system, "system"},       {TrajectoryEvent::Source::user, "user"},
        {TrajectoryEvent::Source::context, "context"},     {TrajectoryEvent::Source::assistant, "assistant"},
        {TrajectoryEvent::Source::thinking, "thinking"},   {TrajectoryEvent::Source::tool, "tool"},
        {TrajectoryEvent::Source::result, "result"},       {TrajectoryEvent::Source::meta, "meta"},
    };
};

// The three rows of the timeline: what went into the model, what it
// produced, and the tool calls with their results.
enum class TrajectoryLane { input, model, tools };

template <>
struct EnumNames<TrajectoryLane> {
    static constexpr std::pair<TrajectoryLane, const char*> table[] = {
        {TrajectoryLane::input, "input"},
        {TrajectoryLane::model, "model"},
        {TrajectoryLane::tools, "tools"},
    };
};

constexpr TrajectoryLane laneOf(TrajectoryEvent::Source source)
{
    switch (source) {
    case TrajectoryEvent::Source::assistant:
    case TrajectoryEvent::Source::thinking:
        return TrajectoryLane::model;
    case TrajectoryEvent::Source::tool:
    case TrajectoryEvent::Source::result:
        return TrajectoryLane::tools;
    default:
        return TrajectoryLane::input;
    }
}

} // namespace mirovanti
