#pragma once

#include "app/Views/BrowserActivity/BrowserCites.h"

#include <QWidget>

namespace mirovanti {

class BrowserCiteChip;
class FlowRow;

// The numbered citation chips under a browser agent's reply, one per site of
// its turn that the reply names; follows the journal.
class BrowserAssistantCites : public QWidget {
    Q_OBJECT
public:
    BrowserAssistantCites(BrowserAgentActivity& activity, qint64 turn, const QString& text, QWidget* parent = nullptr);

    QList<BrowserCiteChip*> chips() const;

private:
    void refresh();

    BrowserAgentActivity& m_activity;
    const qint64 m_turn;
    const QString m_text;
    BrowserCites::Patterns m_patterns;
    std::vector<BrowserCitation> m_citations;
    FlowRow* m_row;
};

} // namespace mirovanti
