#include "Agent/BuildJob.h"

#include "Foundation/ShellQuote.h"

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
    for (const QString& argument : args)
        shown << (needsQuotes(argument) ? shellQuoted(argument) : argument);
    return shown.join(QLatin1Char(' '));
}

BuildJobs& BuildJobs::shared()
{
    static BuildJobs instance;
    return instance;
}

} // namespace mirovanti
