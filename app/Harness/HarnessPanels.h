#pragma once

#include "Foundation/EnumNames.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

namespace mirovanti {

// The side panels open in each conversation, by conversation id. Kept for
// the run; the views that show them follow `openRequested`. Main thread.
class HarnessPanels : public QObject {
    Q_OBJECT
public:
    enum class Panel { orchestrator, library, threads, terminal, browser, phone, editor, tasks, design, changes };

    struct Layout {
        QSet<Panel> open;
    };

    static HarnessPanels& shared();
    // "Orchestrator", "Agents", "Threads", "Terminal", "Browser", "Phone",
    // "Editor", "Tasks", "Design", "Changes".
    static QString label(Panel panel);

    Layout layout(const QUuid& conversationID) const { return m_layouts.value(conversationID); }
    // Opens the panel in the conversation and asks the pane that shows it to reveal it.
    void open(Panel panel, const QUuid& conversationID);
    void close(Panel panel, const QUuid& conversationID);
    // Whether the project's current conversation has the panel open; false
    // without a project or a current conversation.
    bool isOpen(Panel panel, const std::optional<QUuid>& projectID) const;
    // Opens or closes the panel in the current conversation of the project
    // (of the live project store); nothing when the project is unknown.
    void toggle(Panel panel, const QUuid& projectID);

Q_SIGNALS:
    void changed();
    void openRequested(mirovanti::HarnessPanels::Panel panel, const QUuid& conversationID);

private:
    QHash<QUuid, Layout> m_layouts;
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
