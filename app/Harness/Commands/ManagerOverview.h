#pragma once

// What the manager window shows of every project: its tint, git branch,
// number of changed files and running terminals. Each refresh runs git in
// every project on its host, one after the other, and publishes all rows at
// once. Main thread.

#include "core/Models/TintColor.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;
class ProjectStore;
struct Project;

class ManagerOverview : public QObject {
    Q_OBJECT
public:
    struct Row {
        QUuid id;
        QString name;
        TintColor tint = TintColor::blue;
        std::optional<QString> branch; // none when git failed
        int dirty = 0; // changed or untracked paths
        int live = 0; // running terminals
        bool operator==(const Row&) const = default;
    };
    // Where a project's git runs. Default: the store's host of the project.
    using HostLookup = std::function<std::shared_ptr<ProjectHost>(const Project&)>;

    explicit ManagerOverview(HostLookup hostFor = {}, QObject* parent = nullptr);

    const std::vector<Row>& rows() const { return m_rows; }
    // Rebuilds the rows of the store's projects; finishes once they are published.
    QFuture<void> refresh(const ProjectStore& store);

Q_SIGNALS:
    void rowsChanged();

private:
    struct Pass;
    void step(const std::shared_ptr<Pass>& pass);

    HostLookup m_hostFor;
    std::vector<Row> m_rows;
};

} // namespace mirovanti
