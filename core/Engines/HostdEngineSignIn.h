#pragma once

// The records of an engine sign-in that a server's host daemon runs: the
// request that starts it, the input typed into it and the state the daemon
// reports while following it (POST "/host/signin", GET "/host/signin/<id>"
// with "offset", POST ".../input", DELETE "/host/signin/<id>").

#include "core/Foundation/Json.h"
#include "core/Harness/HarnessProvider.h"

#include <QUrl>

namespace mirovanti {

// The capability a daemon lists when it can run engine sign-ins.
namespace HostdEngineSignInCapability {
inline const QString name = QStringLiteral("engine-sign-in");
}

struct HostdEngineSignInRequest {
    QString engine;                 // "claude", "codex" or "gemini"
    std::optional<QString> profile; // none: the server's default account

    bool operator==(const HostdEngineSignInRequest&) const = default;
    Json toJson() const;
    static HostdEngineSignInRequest fromJson(const JsonDecoder& decoder);
};

// One of the two: keystrokes for the sign-in's terminal, or a pasted code.
struct HostdEngineSignInInput {
    std::optional<QByteArray> data; // Base64 on the wire
    std::optional<QString> code;    // trimmed

    bool operator==(const HostdEngineSignInInput&) const = default;
    Json toJson() const;
    static HostdEngineSignInInput fromJson(const JsonDecoder& decoder);
};

struct HostdEngineSignInState {
    enum class Phase { running, verifying, succeeded, failed, cancelled, timedOut };

    QUuid id;
    QString engine;
    std::optional<QString> profile;
    Phase phase = Phase::running;
    std::optional<QString> url;
    std::optional<QString> deviceCode;
    bool wantsCode = false;
    std::optional<QString> account; // with succeeded
    std::optional<QString> message;
    std::optional<QString> output; // Base64 of the terminal output since the offset asked for
    qint64 offset = 0;             // just after this output in the whole terminal output

    static bool isFinished(Phase phase) { return phase != Phase::running && phase != Phase::verifying; }
    bool isFinished() const { return isFinished(phase); }
    // The sign-in page to open: an http or https address fit for the engine;
    // none for anything else (which is shown as text, if at all).
    std::optional<QUrl> pageToOpen() const;
    // The output's bytes; none when it is absent or not valid Base64.
    std::optional<QByteArray> outputBytes() const;

    bool operator==(const HostdEngineSignInState&) const = default;
    Json toJson() const;
    static HostdEngineSignInState fromJson(const JsonDecoder& decoder);
};

template <>
struct EnumNames<HostdEngineSignInState::Phase> {
    using Phase = HostdEngineSignInState::Phase;
    static constexpr std::pair<Phase, const char*> table[] = {
        {Phase::running, "running"}, {Phase::verifying, "verifying"}, {Phase::succeeded, "succeeded"},
        {Phase::failed, "failed"},   {Phase::cancelled, "cancelled"}, {Phase::timedOut, "timedOut"},
    };
};

} // namespace mirovanti
