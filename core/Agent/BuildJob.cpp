#include "Agent/BuildJob.h"

namespace mirovanti {

namespace {

bool needsQuotes(const QString& argument)
{
    static const QString special = QStringLiteral("'\"\\$`;|&()<>*?[]{}");
    return argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
               return c.isSpace() || special.contains(c);
           });
}

} // namespace

QString BuildJob::command() const
{
    QStringList shown;
    for (const QString& argument : args) {
        if (!needsQuotes(argument)) {
            shown << argument;
            continue;
        }
        QString quoted = argument;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        shown << QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return shown.join(QLatin1Char(' '));
}

BuildJobs& BuildJobs::shared()
{
    static BuildJobs instance;
    return instance;
}

} // namespace mirovanti
