/*
 * Turns the raw JSON line behind a trajectory event into display text. The line is parsed
 * leniently, the event's block index picks a content block, and the event's source decides which
 * member holds the text. Lookups pass null pointers along instead of failing, so a malformed line
 * ends as empty text or a printed empty object. of() fills either the payload or the result, while
 * resultOf() gives the text alone.
 */
#include "core/Trajectory/TrajectoryDetail.h"

namespace mirovanti {

namespace {

using Source = TrajectoryEvent::Source;

// The pointer leads into the given object and is valid only while that object lives unchanged.
const Json* detailMember(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> detailString(const Json* object, const char* key)
{
    const Json* value = object ? detailMember(*object, key) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

Json detailLine(const QString& raw)
{
    const QByteArray bytes = raw.toUtf8();
    // Parsing without exceptions gives a discarded value for bad input. That, like a valid array
    // or number, becomes an empty object, so later lookups simply find nothing.
    Json line = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return line.is_object() ? line : Json::object();
}

// The content block at the index of the line's message; none for a message
// whose content is a text.
const Json* contentBlock(const Json& line, int index)
{
    const Json* message = detailMember(line, "message");
    const Json* content = message ? detailMember(*message, "content") : nullptr;
    if (!content || !content->is_array())
        return nullptr;
    // The index counts object elements only: in ["a", {x}, {y}] index 1 means {y}. An index
    // outside the range gives none.
    std::vector<const Json*> blocks;
    for (const Json& element : *content)
        if (element.is_object())
            blocks.push_back(&element);
    return index >= 0 && std::size_t(index) < blocks.size() ? blocks[std::size_t(index)] : nullptr;
}

QString detailText(const TrajectoryEvent& event, const Json& line, const Json* block)
{
    switch (event.source) {
    case Source::system:
        return detailString(&line, "content").value_or(TrajectoryDetail::pretty(&line));
    case Source::user:
    case Source::assistant: {
        // A block's own text wins, then a message whose content is a plain string; otherwise the
        // block is printed whole, which is empty when there is none.
        if (const auto text = detailString(block, "text"))
            return *text;
        if (const auto content = detailString(detailMember(line, "message"), "content"))
            return *content;
        return TrajectoryDetail::pretty(block);
    }
    case Source::context:
        return TrajectoryDetail::pretty(detailMember(line, "attachment"));
    case Source::thinking:
        return detailString(block, "thinking").value_or(QString());
    case Source::result: {
        // Non-empty streams are joined with stdout first: "ok" and "warn" give two lines. With
        // both empty or absent the whole object is printed. A toolUseResult that is not an object
        // is passed over for the block's content.
        if (const Json* output = detailMember(line, "toolUseResult"); output && output->is_object()) {
            QStringList parts;
            for (const char* key : { "stdout", "stderr" })
                if (const QString part = detailString(output, key).value_or(QString()); !part.isEmpty())
                    parts << part;
            return parts.isEmpty() ? TrajectoryDetail::pretty(output) : parts.join(QLatin1Char('\n'));
        }
        if (const auto content = detailString(block, "content"))
            return *content;
        return TrajectoryDetail::pretty(block ? detailMember(*block, "content") : nullptr);
    }
    // of() handles tool events itself, so they reach this case only through resultOf().
    case Source::tool:
    case Source::meta:
        return TrajectoryDetail::pretty(&line);
    }
    return {};
}

} // namespace

QString TrajectoryDetail::pretty(const Json* value)
{
    if (!value)
        return {};
    // Strings are returned without quotes or escapes, so their line breaks show as such. A JSON
    // null is still printed as a value, unlike a missing one, which gives empty text.
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string&>());
    if (value->is_structured())
        return QString::fromUtf8(dumpJsonPretty(*value));
    return QString::fromUtf8(dumpJson(*value));
}

TrajectoryDetail TrajectoryDetail::of(const TrajectoryEvent& event, const QString& raw)
{
    // The block points into this line, which therefore has to outlive each use of it below.
    const Json line = detailLine(raw);
    const Json* block = contentBlock(line, event.blockIndex);
    TrajectoryDetail detail { .raw = raw, .isError = event.isError };
    if (event.source == Source::result)
        detail.result = detailText(event, line, block);
    else if (event.source == Source::tool)
        detail.payload = pretty(block ? detailMember(*block, "input") : nullptr);
    else
        detail.payload = detailText(event, line, block);
    return detail;
}

QString TrajectoryDetail::resultOf(const TrajectoryEvent& result, const QString& raw)
{
    const Json line = detailLine(raw);
    return detailText(result, line, contentBlock(line, result.blockIndex));
}

} // namespace mirovanti
