#pragma once

#include "app/Agent/DesignJobProcess.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Design/DesignTeam.h"
#include "core/Foundation/Environment.h"
#include "core/Harness/ThreadOptions.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class ChildProcess;

// The child of an image job's command-line agent: a process group of its
// own, standard input from the null device, remembered for the quit and
// stopped as a group. Both pipes are drained on threads of their own, the
// output line by line; once the child has exited and both pipes are at
// their end, the result is collected on a worker thread and reported on the
// main thread, unless this object is gone by then.
class DesignJobCommand : public DesignJobProcess {
public:
    struct Run {
        QString executable;
        QStringList arguments;
        Environment environment;
        QString folder;
        QString logName; // "Codex" or "agy", for the standard error line
        // Each non-empty output line, on the reader's thread.
        std::function<void(const QByteArray& line)> readLine;
        // The result from the exit status, on a worker thread.
        std::function<DesignJobResult(int exitStatus)> collect;
    };

    ~DesignJobCommand() override;
    void start() override;
    void terminate() override;

    // An output line read as UTF-8 (bad bytes replaced) and JSON; null unless it is an object.
    static Json lineObject(const QByteArray& line);
    // A member's text; none when absent or not text.
    static std::optional<QString> textMember(const Json& object, const char* key);
    // The failure sentence: the cause, a space and the first 300 characters
    // of the agent's last message.
    static DesignJobResult failed(const QString& cause, const QString& lastMessage);
    // Regular files in the folder with one of the extensions (lower-cased)
    // written at or after the job's start, in file-name order.
    static QStringList freshImages(const QString& folder, const QStringList& extensions, const DesignJob& job);

protected:
    DesignJobCommand(DesignJob job, QString root, ThreadRole role);
    virtual Run prepare() = 0;
    // The design's art-direction.md (empty when unreadable) and its theme's tokens.
    QString artDirection() const;
    QString palette() const;
    // Ours, with the login shell's search path and the project's tools for agents.
    Environment environment() const;
    // The run of `program` (found on the search path, else through
    // /usr/bin/env) with the engine's arguments, in the design root.
    Run run(const QString& program, const QStringList& arguments, Environment environment, const QString& logName) const;
    // Hands every output line to `output` and the exit status with it to `collect`.
    template <typename Output, typename Collect>
    static void readInto(Run& run, Collect collect)
    {
        auto output = std::make_shared<Output>();
        run.readLine = [output](const QByteArray& line) { output->read(line); };
        run.collect = [output, collect = std::move(collect)](int status) { return collect(*output, status); };
    }

    const DesignJob m_job;
    const QString m_root;
    const ThreadRole m_role;

private:
    void collectWhenDone();

    std::unique_ptr<ChildProcess> m_child;
    std::optional<AgentProcessPolicy::Identity> m_identity;
    std::function<DesignJobResult(int)> m_collect;
    bool m_drained = false;
    std::optional<int> m_exitStatus;
};

} // namespace mirovanti
