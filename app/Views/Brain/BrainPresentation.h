#pragma once

#include <QObject>
#include <QRect>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Which project's model-roles window is presented, and from which control.
class BrainPresentation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QUuid>& projectID() const { return m_projectID; }
    // Setting a project presents its window.
    void setProjectID(std::optional<QUuid> id)
    {
        m_projectID = std::move(id);
        Q_EMIT changed();
    }
    // The rectangle, in window coordinates, the window is presented from.
    QRect source;

Q_SIGNALS:
    void changed();

private:
    std::optional<QUuid> m_projectID;
};

} // namespace mirovanti
