#pragma once

#include "app/Models/SearchEngine.h"
#include "core/Web/BrowserDatabase.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace mirovanti {

// The panel under the address bar while an address is edited: a warning
// while an agent drives the tab, a row searching the web for the typed text,
// and one row per history entry given. A click hands back a text (the query
// as typed, or the entry's address); the list never navigates itself.
class SuggestionList : public QWidget {
    Q_OBJECT
public:
    SuggestionList(const QList<HistoryEntry>& entries, const QString& query, SearchEngine engine,
                   const std::optional<QString>& agentDriver, std::function<void(const QString&)> onPick,
                   QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
