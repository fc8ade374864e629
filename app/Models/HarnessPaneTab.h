#pragma once

#include <QObject>

namespace mirovanti {

// What the session pane's thread view shows: the chat or the trajectory of
// its Claude Code session. One value for every pane, kept in the user
// defaults under "harnessTab" ("chat" unless "trajectory" is stored).
enum class HarnessPaneTab { chat, trajectory };

class HarnessPaneTabSetting : public QObject {
    Q_OBJECT
public:
    static HarnessPaneTabSetting& shared();

    HarnessPaneTab value() const;
    void setValue(HarnessPaneTab tab);

Q_SIGNALS:
    void changed();
};

} // namespace mirovanti
