#pragma once

#include "core/Foundation/Environment.h"

#include <QString>
#include <QStringList>

namespace mirovanti {

class BlockingProjectHost;

// Runs an engine program once (its version, its sign-in state) to its end or
// a time limit.
namespace EngineProbe {

struct Result {
    QString output; // standard output with standard error merged in
    qint32 status = -1;
};

// Blocks the calling thread. A failure to run and a timeout both give
// status -1 and no output.
Result run(const QString& executable, const QStringList& arguments, const Environment& environment,
           double timeoutSeconds, BlockingProjectHost& host);

} // namespace EngineProbe
} // namespace mirovanti
