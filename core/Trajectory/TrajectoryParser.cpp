/*
 * Turns the bytes added to a transcript into events. `parse` takes the unread tail, cuts it at
 * line feeds and hands each JSON object to `emitLine`, which picks a branch by the line's "type"
 * and appends its events. What one line must tell later ones travels in `State`: the turn and step
 * counters, the last timestamp and the tool names by call id. Lines must therefore arrive in file
 * order, and the returned state belongs in the next call. The JSON helpers turn a missing or
 * mistyped member into an empty or default value instead of throwing.
 */
#include "core/Trajectory/TrajectoryParser.h"

#include "core/Harness/HarnessText.h"
#include "core/Harness/HarnessTranscriptImageCache.h"
#include "core/Models/AppPaths.h"

#include <QFile>
#include <QTextBoundaryFinder>

namespace mirovanti::TrajectoryParser {

namespace {

// Counted in graphemes, so a preview can hold more UTF-16 units than this.
constexpr qsizetype previewLimit = 301;
constexpr qsizetype fullTextLimit = 20000;

// A missing member and one that is not a string both read as an empty string; where absence must
// differ from "", `optionalStringAt` is used.
QString stringAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>()) : QString();
}

std::optional<QString> optionalStringAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// The static empty object lets the failing case return a reference too. Otherwise the result
// points into `object` and lives only as long as it does.
const Json& objectAt(const Json& object, const char* key)
{
    static const Json empty = Json::object();
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

// Objects of an array member; anything else gives none.
std::vector<const Json*> blocksAt(const Json& object, const char* key)
{
    // The pointers lead into the array, so the parsed line must outlive them. Elements that are
    // not objects are left out before numbering: in ["a", {...}] the object has index 0, and that
    // index becomes the event's `blockIndex`.
    std::vector<const Json*> blocks;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return blocks;
    for (const Json& element : *it)
        if (element.is_object())
            blocks.push_back(&element);
    return blocks;
}

bool isFoldedBreak(QStringView character)
{
    // A carriage return with its line feed is one grapheme, so looking at the first code point
    // alone folds the pair into one space.
    const char32_t first = QChar::isHighSurrogate(character[0].unicode()) && character.size() > 1
        ? QChar::surrogateToUcs4(character[0], character[1])
        : character[0].unicode();
    return (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029 || first == 0x09;
}

// Walks the text by grapheme, so the cut never splits an emoji or a combined letter. Folding
// concerns breaks and tabs, not plain spaces: "a\n\nb" becomes "a b", while the spaces of an
// indented next line are kept.
QString preview(const QString& text)
{
    QString out;
    qsizetype count = 0;
    bool lastWasSpace = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, end - start);
        if (isFoldedBreak(character)) {
            // A break at the start, or after a space, adds nothing and does not count towards the
            // limit.
            if (count == 0 || lastWasSpace)
                continue;
            out += QLatin1Char(' ');
            lastWasSpace = true;
        } else {
            out += character;
            lastWasSpace = character == QLatin1String(" ");
        }
        if (++count >= previewLimit)
            return out + QChar(0x2026);
    }
    return text::trimmedWhiteSpace(out);
}

std::optional<QDateTime> eventDate(const Json& object)
{
    const auto text = optionalStringAt(object, "timestamp");
    return text ? parseInternetDate(*text) : std::nullopt;
}

// The line's own "toolUseResult" comes first, with stdout "a" and stderr "b" giving "a\nb". When
// both are empty or missing, the block's "content" is used: as it is when a string, else the texts
// of its items joined by line feeds.
QString resultText(const Json& block, const Json& line)
{
    const auto output = line.find("toolUseResult");
    if (output != line.end() && output->is_object()) {
        QStringList parts;
        for (const char* key : {"stdout", "stderr"})
            if (const QString part = stringAt(*output, key); !part.isEmpty())
                parts << part;
        if (!parts.isEmpty())
            return parts.join(QLatin1Char('\n'));
    }
    if (const auto content = optionalStringAt(block, "content"))
        return *content;
    QStringList texts;
    for (const Json* item : blocksAt(block, "content"))
        if (const auto text = optionalStringAt(*item, "text"))
            texts << *text;
    return texts.join(QLatin1Char('\n'));
}

// No "usage" object gives none, while an object that lacks a count gives 0 for it.
std::optional<TrajectoryUsage> usage(const Json& message)
{
    const auto it = message.find("usage");
    if (it == message.end() || !it->is_object())
        return std::nullopt;
    const auto count = [&](const char* key) -> qint64 {
        const auto value = it->find(key);
        return value != it->end() && value->is_number_integer() ? value->get<qint64>() : 0;
    };
    return TrajectoryUsage {count("input_tokens"), count("output_tokens"), count("cache_read_input_tokens"),
                            count("cache_creation_input_tokens")};
}

QString describeAttachment(const Json& attachment)
{
    QString kind = stringAt(attachment, "type");
    // An empty kind can mean a missing type or a stored ""; the second test lets only the missing
    // or mistyped one become "context".
    if (kind.isEmpty() && !optionalStringAt(attachment, "type"))
        kind = QStringLiteral("context");
    QStringList parts;
    for (const char* key : {"addedNames", "removedNames", "readdedNames", "pendingMcpServers"}) {
        const auto it = attachment.find(key);
        if (it == attachment.end())
            continue;
        const auto names = stringArray(*it);
        if (!names || names->isEmpty())
            continue;
        QString label = QString::fromUtf8(key);
        // "addedNames" becomes "added", while "pendingMcpServers" stays whole. With type "t",
        // added names a and b and content "x", the result is "t — added: a, b · x".
        label.remove(QLatin1String("Names"));
        parts << label + QLatin1String(": ") + names->join(QLatin1String(", "));
    }
    if (const QString content = stringAt(attachment, "content"); !content.isEmpty())
        parts << content;
    if (parts.isEmpty())
        return kind;
    return kind + QStringLiteral(" — ") + parts.join(QStringLiteral(" · "));
}

QString describeMeta(const QString& type, const Json& line)
{
    const auto valueOr = [&](const char* key, const QString& fallback) {
        return optionalStringAt(line, key).value_or(fallback);
    };
    const QString unknown = QStringLiteral("?");
    if (type == QLatin1String("mode"))
        return QStringLiteral("mode → ") + valueOr("mode", unknown);
    if (type == QLatin1String("permission-mode"))
        return QStringLiteral("permissions → ") + valueOr("permissionMode", unknown);
    if (type == QLatin1String("ai-title"))
        return QStringLiteral("title → ") + valueOr("aiTitle", unknown);
    if (type == QLatin1String("file-history-snapshot"))
        return QStringLiteral("file history snapshot");
    if (type == QLatin1String("summary"))
        return valueOr("summary", QStringLiteral("summary"));
    // A type without its own wording shows its name; a line with no type gives an empty preview.
    return type;
}

} // namespace

void emitLine(const Json& line, const QString& transcript, qint64 start, qint64 end,
              std::vector<TrajectoryEvent>& events, State& state)
{
    const QString type = stringAt(line, "type");
    // A line without a readable timestamp takes that of the line before it, or the distant past
    // when there was none.
    const QDateTime time = eventDate(line).value_or(state.lastTimestamp);
    state.lastTimestamp = time;
    // Only a prompt id that differs from the last one opens a turn; lines without one stay in the
    // current turn. Events before the first id have turn 0. This must run before `base` copies the
    // turn.
    if (const auto prompt = optionalStringAt(line, "promptId"); prompt && prompt != state.lastPromptID) {
        state.lastPromptID = prompt;
        ++state.turn;
        state.step = 0;
    }
    // Without a uuid the line's byte offset serves as the id, which stays the same when the
    // transcript is read again.
    const QString lineID = optionalStringAt(line, "uuid").value_or(QString::number(start));
    const auto isMeta = line.find("isMeta");
    const bool meta = isMeta != line.end() && isMeta->is_boolean() && isMeta->get<bool>();
    // Content of a line flagged "isMeta" becomes a meta event, which keeps it out of the user rows
    // that `restoredUserItems` builds.
    const auto lineSource = meta ? TrajectoryEvent::Source::meta : TrajectoryEvent::Source::user;
    const auto sidechain = line.find("isSidechain");

    TrajectoryEvent base;
    base.id = lineID;
    base.parentID = optionalStringAt(line, "parentUuid");
    base.timestamp = time;
    base.turn = state.turn;
    base.isSidechain = sidechain != line.end() && sidechain->is_boolean() && sidechain->get<bool>();
    base.offset = start;
    base.length = end - start;

    // Events get their step here, in the order they are appended, so the first one of a turn has
    // step 1.
    const auto add = [&](TrajectoryEvent event) {
        event.step = ++state.step;
        events.push_back(std::move(event));
    };
    // Blocks of one line share its uuid, so the index is added to tell them apart: block 2 of line
    // "u" is "u#2". Events made from a whole line keep the bare id.
    const auto block = [&](int i) {
        TrajectoryEvent event = base;
        event.id = lineID + QLatin1Char('#') + QString::number(i);
        event.blockIndex = i;
        return event;
    };
    // Events that do not pass through here have an empty `fullText`; thoughts, calls and results
    // carry only a preview.
    const auto withText = [](TrajectoryEvent& event, const QString& text) {
        event.preview = preview(text);
        event.fullText = text::leadingCharacters(text, fullTextLimit);
    };

    if (type == QLatin1String("user")) {
        const Json& message = objectAt(line, "message");
        // String content is the whole message and gives one event; an array gives one event per
        // object in it.
        if (const auto content = optionalStringAt(message, "content")) {
            TrajectoryEvent event = base;
            event.source = lineSource;
            withText(event, *content);
            add(std::move(event));
            return;
        }
        const auto blocks = blocksAt(message, "content");
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Json& item = *blocks[i];
            TrajectoryEvent event = block(int(i));
            const QString kind = stringAt(item, "type");
            if (kind == QLatin1String("tool_result")) {
                event.source = TrajectoryEvent::Source::result;
                event.toolUseID = optionalStringAt(item, "tool_use_id");
                // The name was stored when the call's assistant line was read. A result whose call
                // never passed through this state keeps an empty name.
                if (event.toolUseID)
                    event.toolName = state.toolNames.value(*event.toolUseID);
                const auto error = item.find("is_error");
                event.isError = error != item.end() && error->is_boolean() && error->get<bool>();
                event.preview = preview(resultText(item, line));
            } else if (kind == QLatin1String("image")) {
                event.source = lineSource;
                event.preview = QStringLiteral("[image]");
                const QString cache = AppPaths::support(QStringLiteral("attachments/transcripts"));
                // The event keeps its attachment even when no file comes back; only the URL is
                // then missing. The name counts blocks, not images: an image after one text block
                // is "Image 2".
                const auto file
                    = HarnessTranscriptImageCache::restore(item, transcript, start, end - start, qint64(i), cache);
                event.attachments.push_back({.name = QStringLiteral("Image %1").arg(i + 1),
                                             .url = file ? std::optional(QUrl::fromLocalFile(*file)) : std::nullopt,
                                             .isImage = true});
            } else {
                // Any other kind is read by its "text", so an unknown block still gives an event,
                // with an empty preview if it has none.
                event.source = lineSource;
                withText(event, stringAt(item, "text"));
            }
            add(std::move(event));
        }
    } else if (type == QLatin1String("assistant")) {
        const Json& message = objectAt(line, "message");
        const auto model = optionalStringAt(message, "model");
        const auto tokens = usage(message);
        const auto blocks = blocksAt(message, "content");
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Json& item = *blocks[i];
            TrajectoryEvent event = block(int(i));
            event.model = model;
            // The usage covers the whole message. Set on the first block only, it is not counted
            // again when the line's events are summed.
            if (i == 0)
                event.usage = tokens;
            const QString kind = stringAt(item, "type");
            if (kind == QLatin1String("thinking")) {
                event.source = TrajectoryEvent::Source::thinking;
                event.preview = preview(stringAt(item, "thinking"));
            } else if (kind == QLatin1String("tool_use")) {
                event.source = TrajectoryEvent::Source::tool;
                event.toolName = optionalStringAt(item, "name").value_or(QStringLiteral("tool"));
                event.toolUseID = optionalStringAt(item, "id");
                // Kept in the state because the result stands on a later line, which a later
                // `parse` may be the one to read.
                if (event.toolUseID)
                    state.toolNames.insert(*event.toolUseID, event.toolName);
                if (const auto input = item.find("input"); input != item.end())
                    event.preview = preview(QString::fromUtf8(dumpJson(*input)));
            } else {
                event.source = TrajectoryEvent::Source::assistant;
                withText(event, stringAt(item, "text"));
            }
            add(std::move(event));
        }
    } else if (type == QLatin1String("attachment")) {
        TrajectoryEvent event = base;
        event.source = TrajectoryEvent::Source::context;
        event.preview = preview(describeAttachment(objectAt(line, "attachment")));
        add(std::move(event));
    } else if (type == QLatin1String("system")) {
        TrajectoryEvent event = base;
        event.source = TrajectoryEvent::Source::system;
        const QString subtype = optionalStringAt(line, "subtype").value_or(QStringLiteral("system"));
        const QString content = stringAt(line, "content");
        event.preview = preview(content.isEmpty() ? subtype : subtype + QStringLiteral(" — ") + content);
        add(std::move(event));
    } else {
        // An object line of another type, or of none, still leaves one event.
        TrajectoryEvent event = base;
        event.source = TrajectoryEvent::Source::meta;
        event.preview = preview(describeMeta(type, line));
        add(std::move(event));
    }
}

Batch parse(const QString& path, State state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, std::move(state)};
    const qint64 size = file.size();
    // Nothing new to read, which also covers a file now shorter than what was consumed.
    if (state.consumed >= size)
        return {{}, std::move(state)};
    // Mapping avoids copying the tail; if it fails, the bytes are read instead. The mapped memory
    // goes away with `file`, so nothing in the batch may point into it.
    const uchar* mapped = file.map(state.consumed, size - state.consumed);
    QByteArray copied;
    if (!mapped) {
        if (!file.seek(state.consumed))
            return {{}, std::move(state)};
        copied = file.readAll();
    }
    const QByteArrayView bytes = mapped ? QByteArrayView(mapped, size - state.consumed) : QByteArrayView(copied);

    std::vector<std::pair<qsizetype, qsizetype>> lines; // [start, end) within bytes
    qsizetype from = 0;
    // For "a\n\nbc\nde" this records [0, 1) and [3, 5), skips the empty line and leaves `from` at
    // 6, the start of the unfinished "de".
    for (qsizetype feed = bytes.indexOf('\n', from); feed >= 0; feed = bytes.indexOf('\n', from)) {
        if (feed > from)
            lines.emplace_back(from, feed);
        from = feed + 1;
    }
    const qint64 base = state.consumed;
    // Moves past every complete line, including those that turn out not to be JSON, so they are
    // not tried again. The old value stays in `base`, which turns positions within the tail into
    // file offsets.
    state.consumed = base + from;

    Batch batch;
    batch.events.reserve(lines.size() * 2);
    for (const auto& [start, end] : lines) {
        // With exceptions turned off, broken JSON gives a discarded value. The object test below
        // drops that together with arrays and bare values.
        const Json line = Json::parse(bytes.data() + start, bytes.data() + end, nullptr, false);
        if (line.is_object())
            emitLine(line, path, base + start, base + end, batch.events, state);
    }
    // The state can be moved only after the loop, since `emitLine` updates it for each line.
    batch.state = std::move(state);
    return batch;
}

} // namespace mirovanti::TrajectoryParser
