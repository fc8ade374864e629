#pragma once

#include "app/Phone/DevCommand.h"

#include <QObject>
#include <QStringList>
#include <optional>

namespace mirovanti {

// The development server of one project's web app, as the phone preview
// drives it: its detected command, state, output and a known fix for a
// failed start. Main thread; every change of what it publishes emits
// `changed`.
class DevServer : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, starting, running, failed };
        Kind kind = Kind::idle;
        // The address served at while running; the message to show once failed.
        QString text;

        static State idle() { return {}; }
        static State starting() { return {Kind::starting, {}}; }
        static State running(const QString& address) { return {Kind::running, address}; }
        static State failed(const QString& message) { return {Kind::failed, message}; }
        bool operator==(const State&) const = default;
    };
    static constexpr int logLimit = 400;

    using QObject::QObject;

    // None when nothing in the project starts a web app.
    virtual std::optional<DevCommand> command() const = 0;
    virtual State state() const = 0;
    // A command line that mends a known start failure.
    virtual std::optional<QString> fix() const = 0;
    // Found running and adopted rather than started here.
    virtual bool isExternal() const = 0;
    // The newest lines, oldest first, at most `logLimit`.
    virtual QStringList log() const = 0;

    // Starts the server (or adopts one already running); the state moves
    // through starting to running or failed.
    virtual void start() = 0;
    virtual void restart() = 0;
    // Back to idle, once what the app runs for the server has ended.
    virtual void stop() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace mirovanti
