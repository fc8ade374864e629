#include "core/Harness/CLIEvents/CodexStderrClassifier.h"

#include <QRegularExpression>
#include <QUrl>

namespace mirovanti {

namespace {

// PCRE2 here: \d, \s and \b are ASCII-only, which is all a tracing record
// uses. (*ANY) lets "$" stop before any line end, as ICU's does, so a record
// that ends in a carriage return still matches.
const QRegularExpression& tracing()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((*ANY)^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:[Zz]|[+-]\d{2}:\d{2})\s+(?:ERROR|WARN|INFO)\s+(\S+):\s+[^\r\n]*$)"));
    return pattern;
}

const QRegularExpression& resourceMetadata()
{
    static const QRegularExpression pattern(QStringLiteral(R"re(\bresource_metadata\s*[:=]\s*"([^"\s]+)")re"));
    return pattern;
}

} // namespace

CodexStderrClassifier::Classification CodexStderrClassifier::classify(const QString& line)
{
    const auto record = tracing().match(line);
    if (!record.hasMatch())
        return {};
    if (!record.capturedView(1).startsWith(QLatin1String("rmcp::")) && !line.contains(QLatin1String("AuthRequired")))
        return {};
    const Classification unnamed {Classification::Kind::needsSignIn, QStringLiteral("an MCP server")};
    const auto address = resourceMetadata().match(line);
    if (!address.hasMatch())
        return unnamed;
    const QUrl url(address.captured(1), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return unnamed;
    return {Classification::Kind::needsSignIn, url.host().toLower()};
}

QString CodexStderrClassifier::note(const QString& server)
{
    return QStringLiteral("An MCP server in your Codex account (") + server
        + QStringLiteral(") needs sign-in — it's skipped for this thread.");
}

} // namespace mirovanti
