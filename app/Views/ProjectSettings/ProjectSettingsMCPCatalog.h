#pragma once

#include "core/Agent/MCPCatalog.h"

#include <QFuture>
#include <QSet>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class ProjectSettingsMCPTokenPrompt;

// The built-in catalog as a searchable grid of tiles for one engine: what
// each server needs, whether the engine can use it and whether it is added;
// a chosen server is added at once or through the token prompt.
class ProjectSettingsMCPCatalog : public QWidget {
public:
    using Add = std::function<QFuture<bool>(const ClaudeMCPServers::Server&)>;

    ProjectSettingsMCPCatalog(HarnessProvider provider, bool remote, Add add, QWidget* parent = nullptr);

    // What the host knows now: the servers the engine has, whether changes are
    // possible at all, whether its model works.
    void setState(const QSet<QString>& added, bool disabled, bool busy);

    // The entries a search text keeps, in catalog order.
    static std::vector<const MCPCatalogEntry*> matching(const QString& query);

    QLineEdit* searchField() const { return m_search; }
    // The tile of an entry while browsing; none when it is not shown.
    QWidget* tile(const QString& id) const;
    ProjectSettingsMCPTokenPrompt* prompt() const { return m_prompt; }
    std::optional<QString> error() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void choose(const MCPCatalogEntry& entry);
    void closePrompt();

    HarnessProvider m_provider;
    bool m_remote;
    Add m_add;
    QSet<QString> m_added;
    bool m_disabled = false;
    bool m_busy = false;
    QLineEdit* m_search;
    QLabel* m_error;
    QWidget* m_browsing;
    QVBoxLayout* m_grids;
    ProjectSettingsMCPTokenPrompt* m_prompt = nullptr;
    QHash<QString, QWidget*> m_tiles;
};

} // namespace mirovanti
