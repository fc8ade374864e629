#pragma once

#include "app/Agent/DesignJobCommand.h"

namespace mirovanti {

// Runs one image job through `agy -p` in the design root. agy stages each
// image (JPEG or PNG) under assets/.agy; each becomes its destination's PNG,
// and what it left only in its conversation's brain folder is taken from
// there. The staging files go at the end of every run.
class AgyDesignJobProcess : public DesignJobCommand {
public:
    struct Output {
        std::optional<QString> conversationID;
        QString lastMessage;
        void read(const QByteArray& line);
    };

    AgyDesignJobProcess(DesignJob job, QString root, ThreadRole role);

    static DesignJobResult collect(const DesignJob& job, const QString& root, const QString& home, const Output& output,
                                   int exitStatus);

protected:
    Run prepare() override;
};

} // namespace mirovanti
