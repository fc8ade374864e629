#pragma once

// How the task views present a board, kept app-wide in the user defaults:
// the Tasks pane and the tasks card beside the chat each under keys of their
// own, shared by every project. A change is announced, so every open view of
// the same keys follows it.

#include "core/Foundation/EnumNames.h"

#include <QObject>

namespace mirovanti {

enum class TaskViewStyle { list, board };

template <>
struct EnumNames<TaskViewStyle> {
    static constexpr std::pair<TaskViewStyle, const char*> table[] = {
        {TaskViewStyle::list, "list"}, {TaskViewStyle::board, "board"}};
};

class TaskViewSettings : public QObject {
    Q_OBJECT
public:
    // The Tasks pane's keys.
    static inline const QString paneStyleKey = QStringLiteral("tasksStyle");
    static inline const QString paneHidesDoneKey = QStringLiteral("tasksHidesDone");
    static inline const QString showsPlannerKey = QStringLiteral("tasksShowsPlanner");
    static inline const QString plannerWidthKey = QStringLiteral("tasksPlannerWidth");
    // The tasks card's keys.
    static inline const QString cardStyleKey = QStringLiteral("harnessTasksMode");
    static inline const QString cardHidesDoneKey = QStringLiteral("harnessTasksHidesDone");

    static constexpr double plannerMinWidth = 260;
    static constexpr double plannerMaxWidth = 560;
    static constexpr double plannerDefaultWidth = 320;

    static TaskViewSettings& shared();

    // List unless the key holds "board".
    TaskViewStyle style(const QString& key) const;
    void setStyle(const QString& key, TaskViewStyle style);
    bool flag(const QString& key, bool fallback) const;
    void setFlag(const QString& key, bool value);
    // The planner's width, within its bounds.
    double plannerWidth() const;
    void setPlannerWidth(double width);

Q_SIGNALS:
    void changed(const QString& key);
};

} // namespace mirovanti
