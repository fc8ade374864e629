#pragma once

#include <QObject>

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
};

} // namespace mirovanti
