#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace mirovanti {

class HostdClient;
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

    // Makes the binding of a connected host and its daemon client; installed
    // at launch by the conversations' layer, none before.
    using Maker = std::function<std::unique_ptr<HostSessionBinding>(const QString& hostID,
                                                                    std::shared_ptr<HostdClient> client)>;
    static Maker& maker()
    {
        static Maker made;
        return made;
    }
};

} // namespace mirovanti
