/*
 * Makes a folder name by filtering characters, collapsing hyphens and trimming the ends, in that
 * order. "My App (v2)!" becomes "my-app-v2"; characters outside the allowed set vanish without a
 * replacement.
 */
#include "core/Host/RemoteProjectName.h"

namespace mirovanti::RemoteProjectName {

std::optional<QString> slug(const QString& typed)
{
    QString output;
    for (const char32_t scalar : typed.trimmed().toLower().toUcs4()) {
        if (scalar == U'\t' || scalar == U' ')
            output.append(QLatin1Char('-'));
        else if ((scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9') || scalar == U'.'
                 || scalar == U'_' || scalar == U'-')
            output.append(QChar(char16_t(scalar)));
    }
    // One pass can leave pairs behind: "----" becomes "--", and only the next pass makes it "-".
    while (output.contains(QLatin1String("--")))
        output.replace(QLatin1String("--"), QLatin1String("-"));
    qsizetype start = 0;
    qsizetype end = output.size();
    // Trimming dots as well means the result can never be "." or "..".
    const auto trimmed = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('.'); };
    while (start < end && trimmed(output[start]))
        ++start;
    while (end > start && trimmed(output[end - 1]))
        --end;
    if (start == end)
        return std::nullopt;
    return output.mid(start, end - start);
}

} // namespace mirovanti::RemoteProjectName
