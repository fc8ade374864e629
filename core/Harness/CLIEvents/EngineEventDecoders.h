#pragma once

// The per-engine acceptors: each decides whether a decoded line goes down its
// engine's typed road, and writes each distinct reason for refusing one to
// the log once for its own lifetime. A refused line goes to the caller's
// untyped handling, so nothing is lost.

#include "core/Harness/CLIEvents/CLIEvent.h"

#include <QSet>

namespace mirovanti {

// What the three acceptors share: decoding, and the set of fallback keys
// already logged.
class EngineEventAcceptor {
public:
    virtual ~EngineEventAcceptor() = default;

    // The event for the typed road; null sends the line to the untyped road.
    virtual const CLIEvent* accept(const CLIEvent::Decoded& decoded) = 0;
    // Decodes the line and accepts it.
    std::optional<CLIEvent> decode(const QByteArray& line);

    const QSet<QString>& diagnostics() const { return m_diagnostics; }

protected:
    explicit EngineEventAcceptor(const char* logPrefix) : m_logPrefix(logPrefix) {}
    // Logs the key with the acceptor's prefix unless it was logged before.
    void record(const QString& key);

private:
    const char* m_logPrefix;
    QSet<QString> m_diagnostics;
};

class ClaudeEventDecoder : public EngineEventAcceptor {
public:
    ClaudeEventDecoder() : EngineEventAcceptor("Claude CLI fallback: ") {}
    const CLIEvent* accept(const CLIEvent::Decoded& decoded) override;
};

class CodexEventDecoder : public EngineEventAcceptor {
public:
    CodexEventDecoder() : EngineEventAcceptor("Codex CLI fallback: ") {}
    // The eight tags of Codex's exec events.
    static const QSet<QString>& types();
    const CLIEvent* accept(const CLIEvent::Decoded& decoded) override;
};

class GeminiEventDecoder : public EngineEventAcceptor {
public:
    GeminiEventDecoder() : EngineEventAcceptor("Gemini CLI fallback: ") {}
    // A step of an unknown type is noted and still accepted.
    const CLIEvent* accept(const CLIEvent::Decoded& decoded) override;
};

} // namespace mirovanti
