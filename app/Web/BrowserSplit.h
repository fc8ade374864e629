#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Which workspaces (projects) have the browser column open beside them, and
// the share of the width the workspace keeps. No workspace stands for the
// fixed all-zero id. Main thread.
class BrowserSplit : public QObject {
    Q_OBJECT
public:
    static BrowserSplit& shared();
    BrowserSplit();

    static QUuid key(const std::optional<QUuid>& workspaceID) { return workspaceID.value_or(QUuid()); }

    const QSet<QUuid>& openWorkspaces() const { return m_open; }
    bool isOpen(const std::optional<QUuid>& workspaceID) const { return m_open.contains(key(workspaceID)); }
    void open(const std::optional<QUuid>& workspaceID);
    void close(const std::optional<QUuid>& workspaceID);
    void toggle(const std::optional<QUuid>& workspaceID);

    // Read from "browserSplitFraction" at creation: a stored value above 0 is
    // clamped to 0.12…0.6, anything else gives 0.2. Every assignment is
    // stored as given.
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

Q_SIGNALS:
    void changed();

private:
    QSet<QUuid> m_open;
    double m_fraction;
};

} // namespace mirovanti
