#pragma once

#include "app/Agent/DesignJobCommand.h"

namespace mirovanti {

// Runs one image job through `codex exec` in the design root. Codex copies
// each PNG to its destination itself; what it leaves only in its own image
// store ($CODEX_HOME/generated_images/<thread>) is copied into place here.
class CodexDesignJobProcess : public DesignJobCommand {
public:
    // What the run's output says, read line by line.
    struct Output {
        std::optional<QString> threadID;
        QString lastMessage;
        bool imageTool = false;
        void read(const QByteArray& line);
    };

    CodexDesignJobProcess(DesignJob job, QString root, ThreadRole role);

    static DesignJobResult collect(const DesignJob& job, const QString& root, const QString& codexHome,
                                   const Output& output, int exitStatus);

protected:
    Run prepare() override;
};

} // namespace mirovanti
