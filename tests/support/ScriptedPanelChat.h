#pragma once

// A panel chat's real seams in tests: the shared engine availability with
// given engines installed (as the fakes, each signed in), and the chat's
// engine session started through a spawner that records each start and
// hands the test the receiver to feed engine lines into.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "tests/support/TestEnvironment.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace mirovanti::test {

// The engines named are installed and signed in; the others are not installed.
inline std::unique_ptr<EngineAvailability> panelChatEngines(const std::vector<HarnessProvider>& installed)
{
    std::vector<EngineStatus> engines;
    for (const auto& [provider, account, program] :
         {std::tuple {HarnessProvider::claude, ClaudeProfiles::defaultProfileIdentifier, "claude"},
          {HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier, "codex"},
          {HarnessProvider::gemini, GeminiProfiles::defaultProfileIdentifier, "agy"}}) {
        EngineStatus status;
        status.provider = provider;
        if (std::find(installed.begin(), installed.end(), provider) != installed.end())
            status.executable = fake(QString::fromLatin1(program));
        status.accounts = {{account, EngineStatus::SignIn::yes}};
        engines.push_back(status);
    }
    return std::make_unique<EngineAvailability>(engines);
}

// Engine lines in Claude's stream JSON.
namespace ClaudeLines {
inline QString init(const QString& session)
{
    return QStringLiteral(R"({"type":"system","subtype":"init","session_id":"%1"})").arg(session);
}
// A text block of a new message.
inline QStringList says(const QString& message, const QString& text)
{
    return {QStringLiteral(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"%1"}}})").arg(message),
            QStringLiteral(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}})"),
            QString::fromStdString(Json {{"type", "stream_event"},
                                         {"event", {{"type", "content_block_delta"}, {"index", 0},
                                                    {"delta", {{"type", "text_delta"}, {"text", text.toStdString()}}}}}}
                                       .dump())};
}
inline QString tool(const QString& id, const QString& name, const Json& input)
{
    return QString::fromStdString(
        Json {{"type", "assistant"},
              {"message", {{"content", Json::array({{{"type", "tool_use"}, {"id", id.toStdString()},
                                                     {"name", name.toStdString()}, {"input", input}}})}}}}
            .dump());
}
inline QString stderrNote(const QString& text)
{
    return QString::fromStdString(Json {{"type", "_stderr"}, {"text", text.toStdString()}}.dump());
}
inline QString done()
{
    return QStringLiteral(R"({"type":"result","subtype":"success","is_error":false,"result":""})");
}
} // namespace ClaudeLines

// Records the starts of a chat's engine session; `feed` gives it engine lines.
struct ScriptedTurns {
    std::vector<SpawnArgs> started;
    BrisentaAgent::Receiver receiver;

    void attach(AgentChat& chat)
    {
        chat.transcript().spawner = [this](const SpawnArgs& args, BrisentaAgent::Receiver onEvent) {
            started.push_back(args);
            receiver = std::move(onEvent);
            return QUuid::createUuid();
        };
    }
    void feed(const QStringList& lines) const
    {
        for (const QString& line : lines)
            receiver(line);
    }
    void feed(const QString& line) const { receiver(line); }
};

} // namespace mirovanti::test
