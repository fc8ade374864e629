/*
 * Reads JSON-lines session files one object at a time and turns message content into plain text or
 * a short title, keeping no state between calls.
 */
#include "core/Sessions/SessionJSONLines.h"

#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessText.h"

#include <QFile>
#include <QRegularExpression>

namespace mirovanti::SessionJSONLines {

bool read(const QString& path, const std::function<bool(const Json& object)>& visit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray copied;
    // Mapping spares a copy of a large file; an empty file, or one that cannot be mapped, goes
    // through readAll() instead. `file` must outlive `bytes`, which points into the mapping.
    const uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    if (!mapped) {
        copied = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
    }
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, file.size()) : QByteArrayView(copied);
    for (qsizetype from = 0; from < bytes.size();) {
        qsizetype feed = bytes.indexOf('\n', from);
        if (feed < 0)
            feed = bytes.size();
        if (feed > from) {
            // With exceptions off, a malformed line gives a discarded value, for which is_object()
            // is false. A visitor that stops early still leaves the result true.
            const Json line = Json::parse(bytes.data() + from, bytes.data() + feed, nullptr, false);
            if (line.is_object() && !visit(line))
                break;
        }
        from = feed + 1;
    }
    return true;
}

std::optional<QString> title(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QString spoken = HarnessItem(QStringLiteral("title"), HarnessItem::Kind::user, text).spokenText();
    // Runs of breaks collapse to one space: "Fix the\r\n\r\nparser" becomes "Fix the parser".
    const QString line = spoken.split(breaks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    if (line.isEmpty())
        return std::nullopt;
    return text::leadingCharacters(line, 60);
}

QString messageText(const Json* content)
{
    if (!content)
        return {};
    if (content->is_string())
        return QString::fromStdString(content->get_ref<const std::string&>());
    if (!content->is_array())
        return {};
    QStringList texts;
    // An item's type is not looked at: objects with the texts "a" and "b" around one without text
    // give "a\nb".
    for (const Json& item : *content)
        if (item.is_object())
            if (const auto text = item.find("text"); text != item.end() && text->is_string())
                texts << QString::fromStdString(text->get_ref<const std::string&>());
    return texts.join(QLatin1Char('\n'));
}

} // namespace mirovanti::SessionJSONLines
