#pragma once

#include <QObject>

namespace mirovanti {

struct Project;

// Keeps one connected host's sessions in step with the app's.
class RemoteSessionBinding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the project's folder with the host daemon; failures stay here.
    virtual void registerProject(const Project& project);
};

} // namespace mirovanti
