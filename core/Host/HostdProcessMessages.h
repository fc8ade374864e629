#pragma once

// The bodies of the host daemon's git and process routes, and their
// conversions to the host layer's values. Unknown enumerated texts fall back
// to a fixed case ("none", "attached", "exit") instead of failing.

#include "core/Host/HostValues.h"

namespace mirovanti {

// POST /git.
struct HostdGitRequest {
    QString cwd;
    QStringList args;
    QMap<QString, QString> env;

    bool operator==(const HostdGitRequest&) const = default;
    Json toJson() const;
    static HostdGitRequest fromJson(const JsonDecoder& decoder);
};

// The reply to POST /git; a non-zero exit is a reply, not an error.
struct HostdGitResponse {
    qint32 exitCode = 0;
    QByteArray stdout;
    QByteArray stderr;

    static HostdGitResponse from(const HostGitResult& result) { return {result.exitCode, result.stdout, result.stderr}; }
    HostGitResult result() const { return {exitCode, stdout, stderr}; }

    bool operator==(const HostdGitResponse&) const = default;
    Json toJson() const { return {{"exitCode", exitCode}, {"stdout", stdout}, {"stderr", stderr}}; }
    static HostdGitResponse fromJson(const JsonDecoder& decoder);
};

// POST /processes.
struct HostdProcessRequest {
    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment;
    bool inheritEnvironment = true;
    std::optional<QString> workingDirectory;
    QString stdin; // "none" or "pipe"
    bool mergeStderr = false;
    std::optional<double> timeoutSeconds;
    bool killProcessGroup = true;
    QString lifetime; // "attached" or "detached"

    static HostdProcessRequest from(const HostProcessSpec& spec);
    // A negative time limit reads as 0, one beyond 2^53 ms as no limit.
    HostProcessSpec spec() const;

    bool operator==(const HostdProcessRequest&) const = default;
    Json toJson() const;
    static HostdProcessRequest fromJson(const JsonDecoder& decoder);
};

// The reply to POST /processes.
struct HostdProcessStarted {
    QString id;
    std::optional<qint32> pid;

    bool operator==(const HostdProcessStarted&) const = default;
    Json toJson() const;
    static HostdProcessStarted fromJson(const JsonDecoder& decoder);
};

// How a process ended: the exit code or signal number, and why.
struct HostdExit {
    qint32 code = 0;
    QString reason; // "exit", "signal", "timedOut", "hostLost"

    static HostdExit from(const HostExitStatus& status) { return {status.code, wireReason(status.reason)}; }
    HostExitStatus status() const { return {code, reasonFromWire(reason)}; }
    static QString wireReason(HostExitStatus::Reason reason);
    // Exact; any other text is `exit`.
    static HostExitStatus::Reason reasonFromWire(const QString& wire);

    bool operator==(const HostdExit&) const = default;
    Json toJson() const { return {{"code", code}, {"reason", reason}}; }
    static HostdExit fromJson(const JsonDecoder& decoder);
};

// The reply to GET /processes/<id>; `exit` once the process ended.
struct HostdProcessState {
    QString id;
    std::optional<qint32> pid;
    std::optional<HostdExit> exit;

    bool operator==(const HostdProcessState&) const = default;
    Json toJson() const;
    static HostdProcessState fromJson(const JsonDecoder& decoder);
};

// POST /processes/<id>/signal: the signal's number, never its name.
struct HostdSignalRequest {
    qint32 signal = 0;

    bool operator==(const HostdSignalRequest&) const = default;
    Json toJson() const { return {{"signal", signal}}; }
    static HostdSignalRequest fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
