#pragma once

#include "Foundation/EnumNames.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

namespace mirovanti {

// Which side panels each conversation shows beside its chat.
class HarnessPanels : public QObject {
    Q_OBJECT
public:
    enum class Panel { orchestrator, library, threads, terminal, browser, phone, editor, tasks, design, changes };

    static HarnessPanels& shared();

    bool isOpen(Panel panel, const QUuid& conversationID) const;
    // Marks the panel open beside the conversation and asks its pane to show it.
    void open(Panel panel, const QUuid& conversationID);

Q_SIGNALS:
    void openRequested(mirovanti::HarnessPanels::Panel panel, const QUuid& conversationID);

private:
    QHash<QUuid, QSet<Panel>> m_open;
};

template <>
struct EnumNames<HarnessPanels::Panel> {
    using P = HarnessPanels::Panel;
    static constexpr std::pair<P, const char*> table[] = {
        {P::orchestrator, "orchestrator"}, {P::library, "library"}, {P::threads, "threads"}, {P::terminal, "terminal"},
        {P::browser, "browser"},           {P::phone, "phone"},     {P::editor, "editor"},   {P::tasks, "tasks"},
        {P::design, "design"},             {P::changes, "changes"}};
};

} // namespace mirovanti
