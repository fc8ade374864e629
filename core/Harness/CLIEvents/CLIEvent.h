#pragma once

// One decoded line of engine output: what `claude` (stream-json), `codex`
// (exec JSON lines and rollout files) and `agy` print, and the local events
// the broker writes into the same stream.
//
// Records are named by the engines' own keys. Keys match exactly and unknown
// ones are ignored; an optional key that is missing or null holds no value,
// a value of the wrong JSON kind fails the record and with it the whole line.
// Re-encoding writes the fields that hold a value and nothing else.

#include "core/Harness/CLIEvents/CLIJSON.h"
#include "core/Harness/HarnessProvider.h"

#include <QByteArray>
#include <QSet>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

struct CLIEvent {
    // ---- Claude: messages, system notices, results -------------------------

    struct Usage {
        struct Cache {
            std::optional<qint64> ephemeral_5m_input_tokens;
            std::optional<qint64> ephemeral_1h_input_tokens;
            static Cache fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        // The alternative cache keys are kept side by side; none is derived.
        std::optional<qint64> input_tokens;
        std::optional<qint64> output_tokens;
        std::optional<qint64> cached_input_tokens;
        std::optional<qint64> cache_read_input_tokens;
        std::optional<qint64> cache_creation_input_tokens;
        std::optional<qint64> cache_write_input_tokens;
        std::optional<Cache> cache_creation;
        static Usage fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // One content block: "text", "thinking", "tool_use", "tool_result" or
    // "image"; the type makes some keys required but any key may appear.
    struct Block {
        QString type;
        std::optional<QString> text;
        std::optional<QString> thinking;
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> tool_use_id;
        std::optional<CLIJSON> input; // an object
        std::optional<CLIJSON> content; // a present null stays the null value
        std::optional<bool> is_error;
        std::optional<CLIJSON> source;
        static Block fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // A message's content: a text or a list of blocks.
    struct Content {
        std::variant<QString, std::vector<Block>> value;
        const QString* text() const { return std::get_if<QString>(&value); }
        const std::vector<Block>* blocks() const { return std::get_if<std::vector<Block>>(&value); }
        static Content fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct Message {
        std::optional<QString> id;
        std::optional<QString> model;
        std::optional<Content> content;
        std::optional<Usage> usage;
        static Message fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // "assistant" and "user" lines.
    struct MessageEvent {
        QString type;
        Message message;
        std::optional<QString> session_id;
        std::optional<QString> uuid;
        std::optional<QString> parent_tool_use_id;
        std::optional<QString> timestamp;
        std::optional<QString> sessionId; // independent of session_id
        std::optional<QString> cwd;
        // The engine's own words for a model call that failed, not the model's.
        std::optional<bool> is_api_error_message;
        std::optional<qint64> api_error_status;
        static MessageEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct SystemEvent {
        // Only the connection state of a server entry is kept.
        struct MCPServer {
            std::optional<QString> status;
            static MCPServer fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        QString type;
        QString subtype;
        std::optional<QString> session_id;
        std::optional<QString> status;
        std::optional<QString> cwd;
        std::optional<std::vector<MCPServer>> mcp_servers;
        // "api_retry" only; each read leniently, absent when of another kind.
        std::optional<qint64> attempt;
        std::optional<qint64> retry_delay_ms;
        std::optional<qint64> error_status;
        static SystemEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct ResultEvent {
        QString type;
        QString subtype;
        bool is_error = false;
        std::optional<qint64> api_error_status;
        std::optional<double> total_cost_usd;
        std::optional<qint64> num_turns;
        std::optional<qint64> duration_ms;
        std::optional<QString> result;
        std::optional<QString> uuid;
        std::optional<QString> session_id;
        std::optional<Usage> usage;
        static ResultEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- Claude: partial-message stream ------------------------------------

    // The increment of one content block.
    struct Delta {
        enum class Kind { text, thinking, input, signature };
        Kind kind = Kind::text;
        QString value; // the text the delta carries, whatever its kind
        // The wire tag: "text_delta", "thinking_delta", "input_json_delta", "signature_delta".
        QString type() const;
        static Delta fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // One streaming step: "message_start", "content_block_start",
    // "content_block_delta", "content_block_stop", "message_delta",
    // "message_stop" or "ping".
    struct Stream {
        QString type;
        std::optional<qint64> index;
        std::optional<Message> message;
        std::optional<Block> content_block;
        std::optional<Delta> delta; // "content_block_delta" only
        std::optional<Usage> usage; // "message_delta" only
        static Stream fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct StreamEvent {
        // The blocks of a message the engine gave up on, from an index on.
        struct Abandoned {
            std::optional<QString> api_message_id;
            qint64 from_block_index = 0;
            Json toJson() const;
        };
        QString type;
        Stream event;
        std::optional<QString> parent_tool_use_id;
        std::optional<Abandoned> abandoned_blocks; // "message_stop" only
        static StreamEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- Claude: rate limits, command lifecycle, tool progress -------------

    struct RateLimitInfo {
        struct Window {
            std::optional<double> utilization;
            std::optional<double> resetsAt;
            static Window fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        std::optional<QString> status;
        std::optional<double> resetsAt; // seconds since 1970
        std::optional<QString> rateLimitType;
        std::optional<double> utilization;
        std::optional<bool> isUsingOverage;
        std::optional<QString> overageStatus;
        std::optional<QString> overageDisabledReason;
        std::optional<std::map<QString, Window>> unifiedWindows;
        static RateLimitInfo fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct RateLimitEvent {
        QString type;
        std::optional<RateLimitInfo> rate_limit_info;
        std::optional<QString> session_id;
        std::optional<QString> uuid;
        static RateLimitEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct CommandLifecycleEvent {
        QString type;
        std::optional<QString> command_uuid;
        QString state;
        std::optional<QString> wakeup_source;
        std::optional<QString> uuid;
        std::optional<QString> session_id;
        static CommandLifecycleEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct ToolProgressEvent {
        QString type;
        QString tool_use_id;
        QString tool_name;
        qint64 elapsed_time_seconds = 0;
        std::optional<QString> parent_tool_use_id;
        std::optional<QString> task_id;
        std::optional<bool> heartbeat;
        std::optional<QString> subagent_type;
        std::optional<QString> uuid;
        std::optional<QString> session_id;
        static ToolProgressEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- Codex: exec events ------------------------------------------------

    struct ThreadEvent {
        QString type;
        QString thread_id;
        static ThreadEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct TurnEvent {
        QString type;
        std::optional<QString> turn_id;
        std::optional<QString> timestamp;
        std::optional<QString> model;
        std::optional<Usage> usage;
        static TurnEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // One piece of a turn's work; the same id on its started, updated and
    // completed lines.
    struct Item {
        struct Change {
            QString path;
            std::optional<QString> kind;
            static Change fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Todo {
            QString text;
            static Todo fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        // The item types an item event accepts, in the order they are checked.
        static const QStringList& types();

        QString id;
        QString type;
        std::optional<QString> text;
        std::optional<QString> command;
        std::optional<QString> aggregated_output;
        std::optional<qint64> exit_code;
        std::optional<std::vector<Change>> changes;
        std::optional<QString> server;
        std::optional<QString> tool;
        std::optional<QString> query;
        std::optional<std::vector<Todo>> items;
        std::optional<QString> message;
        std::optional<QString> status;
        std::optional<CLIJSON> arguments;
        std::optional<CLIJSON> result;
        std::optional<CLIJSON> error;
        static Item fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct ItemEvent {
        QString type;
        Item item;
        static ItemEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    struct FailureEvent {
        // An engine error object; also the tool error of agy steps.
        struct Failure {
            std::optional<QString> message;
            std::optional<CLIJSON> code;
            std::optional<CLIJSON> status;
            static Failure fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        QString type;
        std::optional<QString> message; // "error" lines
        std::optional<Failure> error; // "turn.failed" lines
        static FailureEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- Codex: rollout records --------------------------------------------

    // A "token_count" line, or an "event_msg" line whose payload is one.
    struct UsageRecord {
        struct Info {
            std::optional<Usage> total_token_usage;
            std::optional<Usage> last_token_usage;
            static Info fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Payload {
            QString type;
            std::optional<Info> info;
            static Payload fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        QString type;
        std::optional<QString> timestamp;
        std::optional<Info> info;
        std::optional<Payload> payload;
        static UsageRecord fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // "session_meta" and "turn_context" lines.
    struct ContextEvent {
        struct Payload {
            std::optional<QString> id;
            std::optional<QString> session_id;
            std::optional<QString> cwd;
            std::optional<QString> model;
            std::optional<QString> turn_id;
            static Payload fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        QString type;
        Payload payload;
        static ContextEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- Control protocol and local events ---------------------------------

    struct ControlEvent {
        struct Request {
            QString subtype;
            std::optional<QString> decision_reason;
            std::optional<QString> tool_name;
            std::optional<CLIJSON> input; // an object
            std::optional<QString> tool_use_id;
            static Request fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Response {
            QString subtype;
            QString request_id;
            std::optional<QString> error;
            std::optional<CLIJSON> response; // an object
            static Response fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        QString type;
        std::optional<QString> request_id;
        std::optional<Request> request;
        std::optional<Response> response;
        static ControlEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // A line the broker writes into a session's stream; "exitCode" and
    // "signal" of "_closed" are read from the line's bytes, not kept here.
    struct LocalEvent {
        QString type;
        std::optional<QString> text;
        std::optional<QString> message;
        std::optional<QString> request_id;
        std::optional<QString> operation;
        static LocalEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- agy step events -----------------------------------------------------

    struct GeminiEvent {
        struct Usage {
            std::optional<qint64> input_tokens;
            std::optional<qint64> output_tokens;
            std::optional<qint64> thinking_tokens;
            std::optional<qint64> cache_read_tokens;
            std::optional<qint64> total_tokens;
            static Usage fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Init {
            std::optional<QString> model;
            std::optional<QString> cwd;
            std::optional<QString> permission_mode;
            std::optional<std::vector<QString>> tools;
            static Init fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Tool {
            std::optional<QString> name;
            std::optional<CLIJSON> parameters; // an object
            std::optional<QString> output;
            std::optional<FailureEvent::Failure> error;
            static Tool fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Subagent {
            std::optional<QString> type_name;
            std::optional<QString> role;
            std::optional<QString> conversation_id;
            std::optional<QString> log_uri;
            static Subagent fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct SubagentInfo {
            std::optional<std::vector<Subagent>> subagents;
            static SubagentInfo fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Step {
            qint64 step_index = 0;
            QString step_type;
            std::optional<QString> state;
            std::optional<QString> text_delta;
            std::optional<QString> tool_name;
            std::optional<Tool> tool_info;
            std::optional<QString> conversation_id;
            std::optional<double> duration_seconds;
            std::optional<Usage> usage;
            std::optional<SubagentInfo> subagent_info;
            std::optional<QString> text;
            std::optional<QString> message;
            static Step fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Result {
            std::optional<QString> conversation_id;
            std::optional<QString> status;
            std::optional<QString> error;
            std::optional<QString> response;
            std::optional<double> duration_seconds;
            std::optional<qint64> num_turns;
            std::optional<bool> interrupted;
            std::optional<Usage> usage;
            static Result fromJson(const JsonDecoder& d);
            Json toJson() const;
        };
        struct Denied {
            std::optional<QString> display_name;
            static Denied fromJson(const JsonDecoder& d);
            Json toJson() const;
        };

        // The known step types; a step of another type still decodes.
        static const QSet<QString>& stepTypes();

        QString event;
        std::optional<QString> conversation_id;
        std::optional<Init> start; // JSON key "init"
        std::optional<Step> step_update;
        std::optional<Result> result;
        std::optional<std::vector<Denied>> denied_actions;
        static GeminiEvent fromJson(const JsonDecoder& d);
        Json toJson() const;
    };

    // ---- The event ---------------------------------------------------------

    // A tag the decoder does not know, or "malformed" for a line that failed.
    struct Unknown {
        QString tag;
    };

    enum class Case {
        message,
        system,
        result,
        stream,
        thread,
        turn,
        item,
        failure,
        usage,
        context,
        control,
        local,
        gemini,
        rateLimit,
        commandLifecycle,
        toolProgress,
        unknown,
    };

    // Alternatives in the order of Case.
    using Payload = std::variant<MessageEvent, SystemEvent, ResultEvent, StreamEvent, ThreadEvent, TurnEvent,
                                 ItemEvent, FailureEvent, UsageRecord, ContextEvent, ControlEvent, LocalEvent,
                                 GeminiEvent, RateLimitEvent, CommandLifecycleEvent, ToolProgressEvent, Unknown>;

    enum class Family { claude, codex, gemini };

    // One decoded line: the event, the bytes as passed in, and why the line
    // was not read as a known event (absent for a clean decode).
    struct Decoded;

    // The identifying tags of a raw line, read leniently: any key that is
    // missing or of another kind leaves only its own field absent.
    struct Tag {
        std::optional<QString> type;
        std::optional<QString> event;
        std::optional<QString> item; // "type" inside "item"
        std::optional<QString> step; // "step_type" inside "step_update"
        explicit Tag(QByteArrayView line);
    };

    Payload payload;

    Case kind() const { return Case(payload.index()); }
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&payload);
    }

    // True for the cases the Claude handlers take.
    bool isClaude() const;

    // Dispatches on "type" (or, without one, on agy's "event") and decodes
    // the whole object as that tag's record; throws DecodeError.
    static CLIEvent fromJson(const JsonDecoder& d);
    // The record's own object; an unknown event is {"type": tag}. This is
    // the JSON-object form consumers hand to code that works on plain JSON.
    Json toJson() const;

    // Never fails. While the reader delivers this very line on this thread,
    // returns the reader's decoding instead of decoding again.
    static Decoded decode(const QByteArray& line);

    // Which engine's acceptor a decoded line belongs to.
    static Family family(const Decoded& decoded, HarnessProvider provider);

    // The line being delivered by the engine output reader on the current
    // thread, if any (see AgentProcessOutput).
    struct DeliveringLine;
    static std::optional<DeliveringLine>& deliveringLine();
};

struct CLIEvent::Decoded {
    CLIEvent event;
    QByteArray original;
    std::optional<QString> diagnostic;
};

struct CLIEvent::DeliveringLine {
    QString line;
    Decoded decoded;
};

} // namespace mirovanti
