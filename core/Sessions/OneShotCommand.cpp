#include "core/Sessions/OneShotCommand.h"

namespace mirovanti::OneShotEngine {

Command command(HarnessProvider provider, const QString& model, const QString& prompt, const Environment& environment)
{
    Command made { QStringLiteral("/usr/bin/env"), {}, environment };
    switch (provider) {
    case HarnessProvider::claude:
        made.arguments = { QStringLiteral("claude"), QStringLiteral("-p"), QStringLiteral("--model"),
            QStringLiteral("haiku"), QStringLiteral("--tools"), QString(), QStringLiteral("--permission-mode"),
            QStringLiteral("bypassPermissions"), QStringLiteral("--no-session-persistence"),
            QStringLiteral("--max-budget-usd"), QStringLiteral("0.05") };
        break;
    case HarnessProvider::codex:
        made.arguments = { QStringLiteral("codex"), QStringLiteral("exec"), QStringLiteral("--sandbox"),
            QStringLiteral("read-only"), QStringLiteral("--skip-git-repo-check"), QStringLiteral("--model"), model,
            answerOnly + prompt };
        break;
    case HarnessProvider::gemini:
        made.arguments = { QStringLiteral("agy"), QStringLiteral("-p"), answerOnly + prompt,
            QStringLiteral("--output-format"), QStringLiteral("text"), QStringLiteral("--disable-slash-commands"),
            QStringLiteral("--model"), model, QStringLiteral("--print-timeout"), QStringLiteral("90s") };
        break;
    }
    return made;
}

bool readsStandardInput(const Command& command)
{
    return command.arguments.value(0) == QLatin1String("claude");
}

} // namespace mirovanti::OneShotEngine
