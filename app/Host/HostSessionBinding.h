#pragma once

#include <QObject>
#include <QString>

namespace mirovanti {

struct Project;

// What the host layer and the project store ask of a connected host's session
// binding. The binding itself keeps the host's sessions in step with the
// conversations, a layer above (`RemoteSessionBinding`).
class HostSessionBinding : public QObject {
public:
    using QObject::QObject;

    // Registers the project's folder with the host daemon; failures stay with the binding.
    virtual void registerProject(const Project& project) = 0;
    // The host connected: called before its event stream starts, so the
    // binding sees the first event. Then, on disconnect, before the stream stops.
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace mirovanti
