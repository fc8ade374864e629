/*
 * Reads and writes the view settings straight through the user defaults with no copy of its own:
 * getters replace a missing or unusable value, and setters store a real change before announcing
 * its key, so a slot that reads back gets the new value.
 */
#include "app/Tasks/TaskViewSettings.h"

#include "core/Foundation/Defaults.h"

#include <algorithm>

namespace mirovanti {

TaskViewSettings& TaskViewSettings::shared()
{
    static TaskViewSettings settings;
    return settings;
}

TaskViewStyle TaskViewSettings::style(const QString& key) const
{
    const std::optional<QString> stored = Defaults::standard().storedString(key);
    return stored ? enumFromString<TaskViewStyle>(*stored).value_or(TaskViewStyle::list) : TaskViewStyle::list;
}

void TaskViewSettings::setStyle(const QString& key, TaskViewStyle style)
{
    if (Defaults::standard().storedString(key) == toString(style))
        return;
    Defaults::standard().setValue(key, toString(style));
    Q_EMIT changed(key);
}

bool TaskViewSettings::flag(const QString& key, bool fallback) const
{
    return Defaults::standard().storedBool(key).value_or(fallback);
}

void TaskViewSettings::setFlag(const QString& key, bool value)
{
    // An unset key equals neither true nor false, so a first false is stored and announced even
    // where readers fall back to false.
    if (Defaults::standard().storedBool(key) == value)
        return;
    Defaults::standard().setValue(key, value);
    Q_EMIT changed(key);
}

double TaskViewSettings::plannerWidth() const
{
    const double stored = Defaults::standard().storedDouble(plannerWidthKey).value_or(plannerDefaultWidth);
    // Bounds a value stored out of range too: 900 reads as 560.
    return std::clamp(stored, plannerMinWidth, plannerMaxWidth);
}

void TaskViewSettings::setPlannerWidth(double width)
{
    // Clamped before the comparison, so 600 and then 700 both become 560 and the second call
    // announces nothing.
    width = std::clamp(width, plannerMinWidth, plannerMaxWidth);
    if (Defaults::standard().storedDouble(plannerWidthKey) == width)
        return;
    Defaults::standard().setValue(plannerWidthKey, width);
    Q_EMIT changed(plannerWidthKey);
}

} // namespace mirovanti
