#pragma once

#include "core/Foundation/Json.h"

#include <functional>
#include <optional>

namespace mirovanti {

// The stdio loop of our MCP servers: one JSON-RPC message per line on the
// input, one answer per line on the output. A line that is not a JSON object
// gets no answer; a handler result of nothing sends none (notifications).
// Each answer is compact JSON with "/" written as "\/", sent in one write.
// Returns when the input ends; a closed output never stops or crashes it.
struct JsonRpcStdio {
    using Handler = std::function<std::optional<Json>(const Json& message)>;

    static void serve(int inputFd, int outputFd, const Handler& handler);
    // Writes one message and its line feed, for answers given later from
    // other threads.
    static void send(int outputFd, const Json& message);
    // Writes the bytes whole under the one output lock of the process, so
    // lines written by several threads (answers, log lines) never interleave.
    static void writeLocked(int fd, QByteArrayView bytes);

    // {"jsonrpc":"2.0","id":id,"result":result}
    static Json result(const Json& id, Json result);
    // {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}
    static Json error(const Json& id, int code, const QString& message);
};

} // namespace mirovanti
