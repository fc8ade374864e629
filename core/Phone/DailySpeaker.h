#pragma once

#include "core/Foundation/Error.h"
#include "core/Sessions/OneShotCommand.h"

#include <QString>
#include <optional>

namespace mirovanti {

// What turns the day's raw facts into the summary spoken on the phone.
class DailySpeaker {
public:
    virtual ~DailySpeaker() = default;
    // Blocking; throws when no summary can be had.
    virtual QString speak(const QString& facts) const = 0;
};

// The summary from one engine run: the instruction and the facts asked of
// the command, run once in its private folder within the limit.
class ClaudePrintSpeaker final : public DailySpeaker {
public:
    class Failure : public Error {
    public:
        enum class Kind { failed, timedOut, empty };
        Failure(Kind kind, int status = 0, QString error = {});
        Kind kind() const { return m_kind; }
        int status() const { return m_status; }
        const QString& error() const { return m_error; }

    private:
        Kind m_kind;
        int m_status;
        QString m_error;
    };

    // The Georgian instruction put before the facts, and the sentence the
    // digest adds after them when no summary could be had.
    static const QString& instruction();
    static const QString& fallback();

    // Without a command: claude's own, with this program's environment and
    // the login shell's search path.
    explicit ClaudePrintSpeaker(double timeoutSeconds, std::optional<OneShotEngine::Command> command = std::nullopt);

    double timeoutSeconds() const { return m_timeout; }
    // The output, trimmed. Throws Failure, or Error when the run could not start.
    QString speak(const QString& facts) const override;

private:
    double m_timeout;
    std::optional<OneShotEngine::Command> m_command;
};

} // namespace mirovanti
