#pragma once

#include "core/Foundation/Error.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// A failure whose sentence becomes the job's error text.
class DesignJobFailure : public Error {
public:
    using Error::Error;
};

// What an image job's run produced: the design-relative paths it wrote, or why it failed.
struct DesignJobResult {
    QStringList paths;
    std::optional<QString> failure;
};

// One image job's child process. `onFinish` is set before `start()` and
// called once, on the main thread (from inside `start()` when the launch
// fails). `terminate()` only asks the child to end; the report still follows.
class DesignJobProcess : public QObject {
public:
    std::function<void(const DesignJobResult&)> onFinish = [](const DesignJobResult&) {};
    virtual void start() = 0;
    virtual void terminate() = 0;
};

} // namespace mirovanti
