#pragma once

#include "app/Harness/Workspaces/DesignAgentSessions.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace mirovanti {

class SessionActionRow;
class SessionPickerRow;
class SessionPickerTitle;

// A design's chat sessions in the header's popover: the count, one row per
// session (chosen by a click; renamed or deleted through its menu) and
// "New Session". It follows the sessions' list and current session.
class DesignSessionPicker : public QWidget {
public:
    using EntryAction = std::function<void(const DesignAgentSessions::Entry&)>;
    static constexpr int pickerWidth = 340;
    static constexpr int listHeightLimit = 380;

    DesignSessionPicker(DesignAgentSessions& sessions, EntryAction onRename, EntryAction onDelete,
                        std::function<void()> dismiss, QWidget* parent = nullptr);

    // "Claude · Work": the engine and the stored account name, else the profile's.
    static QString account(const DesignAgentSessions::Entry& entry);
    // How long ago, then the account.
    static QString detail(const DesignAgentSessions::Entry& entry, const QDateTime& now);

    SessionPickerTitle* title() const { return m_title; }
    const std::vector<SessionPickerRow*>& rows() const { return m_rows; }
    SessionActionRow* newSessionRow() const { return m_newSession; }
    // The clock of the rows' details.
    std::function<QDateTime()> now;

private:
    void rebuild();
    QWidget* entryMenuButton(const DesignAgentSessions::Entry& entry, QWidget* parent);

    DesignAgentSessions& m_sessions;
    EntryAction m_onRename;
    EntryAction m_onDelete;
    std::function<void()> m_dismiss;
    SessionPickerTitle* m_title;
    QWidget* m_list;
    QVBoxLayout* m_listColumn;
    SessionActionRow* m_newSession;
    std::vector<SessionPickerRow*> m_rows;
};

} // namespace mirovanti
