/*
 * Holds one row, its attachments and the texts derived from it for display. Setters change the
 * fields and replace the cache; getters such as argumentSummary and threadMessage compute a text
 * on first use and keep it there. The make functions do the parsing: tool arguments come out of
 * JSON, while thread messages, summaries and context blocks are found by their tags. Kind and
 * status are stored separately, as objects with the case name for a key.
 */
#include "core/Harness/HarnessItem.h"

#include "core/Foundation/PathText.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QTextBoundaryFinder>

namespace mirovanti {

// The derived texts of one row value. Each is computed outside the lock;
// two threads may compute the same text at once, with equal results.
struct HarnessItem::DisplayCache {
    std::mutex lock;
    std::optional<bool> hasVisibleText;
    std::optional<QString> argumentSummary;
    std::optional<QString> argumentsJSON;
    // The outer optional says whether the text was looked for, the inner one whether the row is a
    // thread message, so a negative answer is cached too.
    std::optional<std::optional<ThreadMessage>> threadMessage;
    std::optional<QString> spokenText;
    std::optional<QString> foldedText;
};

namespace {

// Computing outside the lock also lets one getter use another: makeArgumentSummary calls
// argumentsJSON, which takes the same mutex and would deadlock if it were still held.
template <typename T, typename Compute>
T cached(std::mutex& lock, std::optional<T>& slot, Compute compute)
{
    {
        std::lock_guard guard(lock);
        if (slot)
            return *slot;
    }
    T value = compute();
    std::lock_guard guard(lock);
    slot = value;
    return value;
}

QString lineFeedsAsSpaces(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

// ---- attachments and message content ------------------------------------------

Json HarnessMessageAttachment::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    if (url)
        json["url"] = url->toString(QUrl::FullyEncoded);
    json["isImage"] = isImage;
    return json;
}

// The url may be absent, but one that is present must be absolute, or decoding fails at that key.
HarnessMessageAttachment HarnessMessageAttachment::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HarnessMessageAttachment attachment;
    attachment.name = keyed.decode<QString>("name");
    if (const auto text = keyed.decodeIfPresent<QString>("url")) {
        const QUrl url(*text, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            keyed.at("url").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid URL string."));
        attachment.url = url;
    }
    attachment.isImage = keyed.decode<bool>("isImage");
    return attachment;
}

// Splits a trailing "Attached:" list off a message. The list is recognised as a whole or not at
// all: one line that does not fit returns the text and images unchanged, so a person's own text
// that merely looks similar is not cut. "Look\n\nAttached:\n- /tmp/a.png (image)" gives the
// message "Look" and one image at /tmp/a.png.
HarnessMessageContent HarnessMessageContent::split(const QString& text, const std::vector<HarnessMessageAttachment>& images)
{
    static const QString header = QStringLiteral("Attached:\n");
    static const QString marker = QStringLiteral("\n\nAttached:\n");
    const HarnessMessageContent unchanged {text, images};

    QString message;
    QString list;
    if (text.startsWith(header)) {
        list = text.mid(header.size());
    } else if (const qsizetype at = text.lastIndexOf(marker); at >= 0) {
        message = text.left(at);
        list = text.mid(at + marker.size());
    } else {
        return unchanged;
    }

    std::vector<HarnessMessageAttachment> attachments;
    std::size_t imageEntries = 0;
    for (const QString& line : list.split(QLatin1Char('\n'))) {
        // An empty line fails here as well, so neither an empty list nor one ending in a line feed
        // is split.
        if (!line.startsWith(QLatin1String("- ")))
            return unchanged;
        QString path = line.mid(2);
        const bool isImage = path.endsWith(QLatin1String(" (image)"));
        // " (image)" is 8 characters long, counting the leading space.
        if (isImage)
            path.chop(8);
        // A file must have an absolute path; an image may have just a name, since its location can
        // come from images.
        if (path.isEmpty() || (!isImage && !path.startsWith(QLatin1Char('/'))))
            return unchanged;
        HarnessMessageAttachment attachment {.name = lastPathComponent(path), .isImage = isImage};
        if (path.startsWith(QLatin1Char('/')))
            attachment.url = QUrl::fromLocalFile(path);
        if (isImage) {
            // Images are matched by position among the image entries, not among all lines. The
            // location handed in takes precedence over the path in the text.
            if (imageEntries < images.size() && images[imageEntries].url)
                attachment.url = images[imageEntries].url;
            ++imageEntries;
        }
        attachments.push_back(std::move(attachment));
    }
    // Images beyond those listed are added at the end, so none is lost.
    for (std::size_t k = imageEntries; k < images.size(); ++k)
        attachments.push_back(images[k]);
    return {message, std::move(attachments)};
}

// ---- the row --------------------------------------------------------------------

const QStringList HarnessItem::argumentKeys = {
    QStringLiteral("command"), QStringLiteral("file_path"), QStringLiteral("path"), QStringLiteral("pattern"),
    QStringLiteral("query"),   QStringLiteral("prompt"),    QStringLiteral("description"),
};

// Only the tag names are given: strippingHarnessContext adds the brackets and matches the opening
// without its ">", so that a tag may carry attributes.
const QStringList HarnessItem::harnessContextTags = {
    QStringLiteral("thread-updates"), QStringLiteral("retrieved-codebase-context"), QStringLiteral("reply-language"),
    QStringLiteral("browser-context"), QStringLiteral("browser-skill"), QStringLiteral("worker-guidance"),
};

HarnessItem::HarnessItem(Fields fields) : m_fields(std::move(fields)), m_cache(std::make_shared<DisplayCache>())
{
    // The input is kept an object, here and in setInput, so the lookups by key need not deal with
    // other JSON types.
    if (!m_fields.input.is_object())
        m_fields.input = Json::object();
}

HarnessItem::HarnessItem(QString id, Kind kind, QString text)
    : HarnessItem(Fields {.id = std::move(id), .kind = kind, .text = std::move(text)})
{
}

// A new cache is made instead of emptying the old one, because another row may share the old one
// and its texts still hold there. A setter that left this out would show stale texts and break the
// shortcut in operator==.
void HarnessItem::renew()
{
    m_cache = std::make_shared<DisplayCache>();
}

void HarnessItem::setKind(Kind kind) { m_fields.kind = kind; renew(); }
void HarnessItem::setText(QString text) { m_fields.text = std::move(text); renew(); }
void HarnessItem::appendText(QStringView piece) { m_fields.text += piece; renew(); }
void HarnessItem::setFoldsBeforeTool(bool folds) { m_fields.foldsBeforeTool = folds; renew(); }
void HarnessItem::setAttachments(std::vector<HarnessMessageAttachment> attachments) { m_fields.attachments = std::move(attachments); renew(); }
void HarnessItem::setName(QString name) { m_fields.name = std::move(name); renew(); }
void HarnessItem::setSummary(QString summary) { m_fields.summary = std::move(summary); renew(); }
void HarnessItem::setStatus(Status status) { m_fields.status = status; renew(); }
void HarnessItem::setResult(QString result) { m_fields.result = std::move(result); renew(); }
void HarnessItem::setIsError(bool isError) { m_fields.isError = isError; renew(); }
void HarnessItem::setParentID(std::optional<QString> parentID) { m_fields.parentID = std::move(parentID); renew(); }

void HarnessItem::setInput(Json input)
{
    m_fields.input = input.is_object() ? std::move(input) : Json::object();
    renew();
}

bool operator==(const HarnessItem& a, const HarnessItem& b)
{
    // Setters replace the cache, so rows that still share one have equal fields and the long
    // comparison can be skipped.
    if (a.m_cache == b.m_cache)
        return true;
    const HarnessItem::Fields& x = a.m_fields;
    const HarnessItem::Fields& y = b.m_fields;
    // Input, summary, isError and parentID take no part in the comparison, so rows that differ
    // only in those count as equal.
    return x.id == y.id && x.kind == y.kind && x.text == y.text && x.foldsBeforeTool == y.foldsBeforeTool
        && x.attachments == y.attachments && x.name == y.name && x.status == y.status && x.result == y.result;
}

bool HarnessItem::hasVisibleText() const
{
    return cached(m_cache->lock, m_cache->hasVisibleText, [&] { return !m_fields.text.trimmed().isEmpty(); });
}

QString HarnessItem::argumentSummary() const
{
    return cached(m_cache->lock, m_cache->argumentSummary, [&] { return makeArgumentSummary(); });
}

QString HarnessItem::argumentsJSON() const
{
    return cached(m_cache->lock, m_cache->argumentsJSON, [&] {
        if (m_fields.input.empty())
            return QString();
        return jsonField::compactText(m_fields.input).value_or(QString());
    });
}

std::optional<HarnessItem::ThreadMessage> HarnessItem::threadMessage() const
{
    return cached(m_cache->lock, m_cache->threadMessage, [&] { return makeThreadMessage(); });
}

QString HarnessItem::spokenText() const
{
    return cached(m_cache->lock, m_cache->spokenText, [&] { return makeSpokenText(); });
}

QString HarnessItem::foldedText() const
{
    return cached(m_cache->lock, m_cache->foldedText, [&] { return makeFoldedText(); });
}

// Turns JSON arguments into one line, taking the first key of argumentKeys that has a value. Text
// that is not JSON, or has none of those keys, comes back as it was given, untrimmed.
QString HarnessItem::readable(const QString& text)
{
    const QString t = text::trimmedWhiteSpace(text);
    if (!t.startsWith(QLatin1Char('{')))
        return text;
    const QByteArray bytes = t.toUtf8();
    // The last argument turns exceptions off: broken JSON gives a discarded value, which is no
    // object and falls through to the lenient reading.
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_object()) {
        for (const QString& key : argumentKeys)
            if (const auto value = jsonField::text(parsed, key.toUtf8().constData()))
                return lineFeedsAsSpaces(*value);
        return text;
    }
    // A JSON text cut short: read the first argument value leniently.
    for (const QString& key : argumentKeys) {
        // The keys are tried in their listed order, not in the order of the text:
        // {"query":"a","command":"b gives "b", as command is listed first. The match allows no
        // space around the colon.
        const QString opening = QLatin1Char('"') + key + QLatin1String("\":\"");
        const qsizetype at = t.indexOf(opening);
        if (at < 0)
            continue;
        QString value;
        for (qsizetype i = at + opening.size(); i < t.size(); ++i) {
            const QChar c = t[i];
            if (c == QLatin1Char('"'))
                break;
            if (c != QLatin1Char('\\')) {
                value += c;
                continue;
            }
            // The text was cut right after a backslash; what was read so far is used.
            if (i + 1 >= t.size())
                break;
            const QChar escaped = t[++i];
            if (escaped == QLatin1Char('n') || escaped == QLatin1Char('t'))
                value += QLatin1Char(' ');
            else if (escaped != QLatin1Char('u'))
                value += escaped;
        }
        value = text::trimmedWhiteSpace(lineFeedsAsSpaces(value));
        if (!value.isEmpty())
            return value;
    }
    return text;
}

// A given summary wins, then the first known argument, then the whole input as JSON. A row with
// neither summary nor input gives an empty text.
QString HarnessItem::makeArgumentSummary() const
{
    if (!m_fields.summary.isEmpty())
        return readable(m_fields.summary);
    for (const QString& key : argumentKeys)
        if (const auto value = jsonField::text(m_fields.input, key.toUtf8().constData()))
            return lineFeedsAsSpaces(*value);
    return readable(argumentsJSON());
}

QString HarnessItem::strippingHarnessContext(const QString& text)
{
    QString result = text;
    for (const QString& tag : harnessContextTags) {
        const QString opening = QLatin1Char('<') + tag;
        const QString closing = QLatin1String("</") + tag + QLatin1Char('>');
        qsizetype from = 0;
        while (true) {
            const qsizetype start = result.indexOf(opening, from);
            if (start < 0)
                break;
            const qsizetype end = result.indexOf(closing, start + opening.size());
            if (end < 0)
                break; // an unclosed block stays
            result.remove(start, end + closing.size() - start);
            // The text after the block has moved up to start, so the search goes on from there; a
            // later block of the same tag is found too.
            from = start;
        }
    }
    return result;
}

// An empty value counts as absent, so makeThreadMessage can fall back from name to from and then
// to a fixed text.
std::optional<QString> HarnessItem::attribute(const QString& name, QStringView text)
{
    const QString opening = name + QLatin1String("=\"");
    const qsizetype at = text.indexOf(opening);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + opening.size();
    const qsizetype end = text.indexOf(QLatin1Char('"'), start);
    if (end < 0 || end == start)
        return std::nullopt;
    return text.mid(start, end - start).toString();
}

std::optional<HarnessItem::ThreadMessage> HarnessItem::makeThreadMessage() const
{
    // Context blocks go first, since one standing ahead of the tag would keep the text from
    // starting with it.
    const QString t = strippingHarnessContext(m_fields.text).trimmed();
    if (!t.startsWith(QLatin1String("<thread-message")))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char('>'));
    if (close < 0)
        return std::nullopt;
    // A worker's result names its thread for the person.
    const QStringView opening = QStringView(t).left(close + 1);
    QString from = attribute(QStringLiteral("name"), opening)
                       .value_or(attribute(QStringLiteral("from"), opening).value_or(QStringLiteral("another thread")));
    // Senders' names are written escaped, so that none can end the attribute.
    from.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"));
    from.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand is restored last. Done first, "&amp;lt;" would become "&lt;" and then "<",
    // although the sender's name really held "&lt;".
    from.replace(QLatin1String("&amp;"), QLatin1String("&"));
    QStringView rest = QStringView(t).mid(close + 1);
    // Without a closing tag the body runs to the end of the text.
    if (const qsizetype end = rest.indexOf(QLatin1String("</thread-message>")); end >= 0)
        rest = rest.left(end);
    QString body = rest.toString().trimmed();
    // A worker's result names its saved report for the engine that opened it; the person reads the result.
    if (attribute(QStringLiteral("from"), opening) == QLatin1String("worker-completion")) {
        QStringList lines = body.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.startsWith(QLatin1String("Full structured report: ")); });
        body = lines.join(QLatin1Char('\n')).trimmed();
    }
    return ThreadMessage {from, body, attribute(QStringLiteral("thread"), opening).value_or(QString())};
}

QString HarnessItem::makeSpokenText() const
{
    QString t = strippingHarnessContext(m_fields.text);
    // Everything from this tag to the end is dropped, not just the tag.
    if (const qsizetype at = t.indexOf(QLatin1String("<opened-by")); at >= 0)
        t.truncate(at);
    return t.trimmed();
}

std::optional<QString> HarnessItem::tagValue(const QString& tag, const QString& text)
{
    const QString opening = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString closing = QLatin1String("</") + tag + QLatin1Char('>');
    const qsizetype start = text.indexOf(opening);
    const qsizetype end = text.indexOf(closing);
    // The value must lie between the tags, so a closing tag standing before the opening one gives
    // nothing. In "<summary>ok</summary>" the opening is 9 long and the closing starts at 11,
    // which leaves the 2 characters of "ok".
    if (start < 0 || end < 0 || start + opening.size() > end)
        return std::nullopt;
    const QString value = text.mid(start + opening.size(), end - start - opening.size()).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

// Uses the text's summary tag if it has one. Otherwise tags are dropped and each run of white
// space becomes one space: "a <b>b</b>\n\n c" gives "a b c".
QString HarnessItem::makeFoldedText() const
{
    if (auto summary = tagValue(QStringLiteral("summary"), m_fields.text))
        return *summary;
    const QString& source = m_fields.text;
    QString output;
    qsizetype characters = 0;
    bool inTag = false;
    // Starting as if after a space drops leading white space.
    bool afterSpace = true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    qsizetype start = 0;
    // Steps by grapheme, so an emoji or an accented letter made of several code units counts once
    // and is not cut in half. The limit is tested before each step, so the output can reach 401
    // characters before it is trimmed.
    for (qsizetype end = finder.toNextBoundary(); end != -1 && characters <= 400; start = end, end = finder.toNextBoundary()) {
        const QStringView character = QStringView(source).mid(start, end - start);
        const QChar first = character.front();
        if (first == QLatin1Char('<')) {
            inTag = true;
            continue;
        }
        if (first == QLatin1Char('>')) {
            inTag = false;
            continue;
        }
        if (inTag)
            continue;
        if (first.isSpace()) {
            if (!afterSpace) {
                output += QLatin1Char(' ');
                ++characters;
            }
            afterSpace = true;
        } else {
            output += character;
            ++characters;
            afterSpace = false;
        }
    }
    return text::trimmedWhiteSpace(output);
}

// ---- stored kind and status ----------------------------------------------------

namespace {
// Writes the case as an object with its name as the one key and an empty object as the value, the
// shape decodeStoredCase reads.
template <typename E>
Json storedCase(E value)
{
    Json json = Json::object();
    json[toString(value).toStdString()] = Json::object();
    return json;
}

template <typename E>
E decodeStoredCase(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    std::optional<E> found;
    int recognised = 0;
    // Known names are counted instead of taking the first match, so an object naming two cases is
    // refused like one naming none. Unknown keys are not counted.
    for (const auto& [value, name] : EnumNames<E>::table)
        if (keyed.contains(name)) {
            ++recognised;
            found = value;
        }
    if (recognised != 1)
        decoder.fail(DecodeError::Kind::TypeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
    keyed.nested(toString(*found).toUtf8().constData());
    return *found;
}
} // namespace

Json HarnessItem::storedJson(Kind kind) { return storedCase(kind); }
Json HarnessItem::storedJson(Status status) { return storedCase(status); }
HarnessItem::Kind HarnessItem::storedKind(const JsonDecoder& decoder) { return decodeStoredCase<Kind>(decoder); }
HarnessItem::Status HarnessItem::storedStatus(const JsonDecoder& decoder) { return decodeStoredCase<Status>(decoder); }

} // namespace mirovanti
