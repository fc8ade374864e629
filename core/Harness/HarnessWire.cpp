/*
 * Translates transcript rows, waiting turns and user questions to JSON and reads rows and
 * questions back. Outgoing rows are shortened by `item` and again by `page`, while `fullItem`
 * restores the whole arguments and result. The readers refuse an object that lacks its essential
 * members and fill in defaults for the others. `HarnessItemDeltas::flush` sends growing replies as
 * additions; it compares the rows with the texts remembered from the call before, so its result
 * depends on the order of calls.
 */
#include "core/Harness/HarnessWire.h"

#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>

namespace mirovanti {

namespace {

Json turnObject(const EngineTurn& turn)
{
    Json names = Json::array();
    // The receiver gets the bare file name, without the folders that lead to it.
    for (const QUrl& url : turn.attachments)
        names.push_back(QFileInfo(url.path()).fileName());
    // Seconds with a fraction, so 1500 ms becomes 1.5. The member is present but null when the
    // turn has no queue time.
    Json at = nullptr;
    if (turn.queuedAt)
        at = double(turn.queuedAt->toMSecsSinceEpoch()) / 1000.0;
    return {{"id", uuidText(turn.id)}, {"text", turn.prompt}, {"attachments", std::move(names)}, {"at", std::move(at)}};
}

// Expects an array and gives the first match, or -1 when there is none. Entries that are not
// objects or have no string id are passed over, yet still count in the index.
qsizetype indexOfID(const Json& items, const QString& id)
{
    const std::string wanted = id.toStdString();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        if (item.is_object() && item.contains("id") && item["id"].is_string() && item["id"].get_ref<const std::string&>() == wanted)
            return qsizetype(i);
    }
    return -1;
}

qsizetype pageSize(const std::optional<QString>& limit)
{
    // The pattern keeps out forms that `toLongLong` would take, such as a number with spaces
    // around it. "abc" and a number too large for 64 bits give the default size, while "0" and
    // "-5" give 1.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!limit || !decimal.match(*limit).hasMatch())
        return HarnessWire::defaultPageSize;
    bool ok = false;
    const qlonglong value = limit->toLongLong(&ok);
    if (!ok)
        return HarnessWire::defaultPageSize;
    return value < 1 ? 1 : qsizetype(value);
}

// Cuts a tool item's long string to the page limit and marks it.
void shorten(Json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string())
        return;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text::characterCount(text) <= HarnessWire::pageTextLimit)
        return;
    *it = text::leadingCharacters(text, HarnessWire::pageTextLimit);
    item["truncated"] = true;
    // `truncated` tells that either string was cut; this flag singles out the arguments, which no
    // longer parse as JSON once cut.
    if (std::string_view(key) == "input")
        item["inputTruncated"] = true;
}

} // namespace

Json HarnessWire::item(const HarnessItem& row)
{
    Json json = {{"id", row.id()}, {"kind", kind(row.kind())}, {"text", row.text()}};
    if (row.kind() == HarnessItem::Kind::tool) {
        json["name"] = row.name();
        // A stored summary wins; the one made from the arguments only fills the gap.
        json["summary"] = row.summary().isEmpty() ? row.argumentSummary() : row.summary();
        json["status"] = status(row.status());
        json["result"] = text::leadingCharacters(row.result(), itemTextLimit);
        const QString arguments = row.argumentsJSON();
        const QString cut = text::leadingCharacters(arguments, itemTextLimit);
        json["input"] = cut;
        // The cut text is a prefix of the arguments, so a smaller size is proof enough that
        // something was dropped.
        if (cut.size() < arguments.size())
            json["inputTruncated"] = true;
    }
    if (row.isError())
        json["isError"] = true;
    if (row.parentID())
        json["parent"] = *row.parentID();
    return json;
}

Json HarnessWire::fullItem(const HarnessItem& row)
{
    Json json = item(row);
    json["input"] = row.argumentsJSON();
    json["result"] = row.result();
    // Set after `item` has run, because `item` may have marked the arguments as cut. Both flags
    // are written for rows of every kind.
    json["inputTruncated"] = false;
    json["truncated"] = false;
    return json;
}

std::optional<HarnessItem::Kind> HarnessWire::kindFromWire(const QString& text)
{
    return enumFromString<HarnessItem::Kind>(text);
}

HarnessItem::Status HarnessWire::statusFromWire(const QString& text)
{
    if (text == QLatin1String("ok"))
        return HarnessItem::Status::ok;
    if (text == QLatin1String("error"))
        return HarnessItem::Status::error;
    // An unknown or absent status counts as pending, whereas an unknown kind makes `itemFromWire`
    // refuse the row.
    return HarnessItem::Status::pending;
}

Json HarnessWire::queued(const std::vector<EngineTurn>& turns)
{
    Json list = Json::array();
    // Turns from a peer are left out here, but `uncertain` lists them and marks them with
    // `fromPeer`.
    for (const EngineTurn& turn : turns)
        if (turn.state == EngineTurn::State::queued && !turn.fromPeer)
            list.push_back(turnObject(turn));
    return list;
}

Json HarnessWire::uncertain(const std::vector<EngineTurn>& turns)
{
    Json list = Json::array();
    for (const EngineTurn& turn : turns)
        if (turn.state == EngineTurn::State::uncertain) {
            Json object = turnObject(turn);
            object["fromPeer"] = turn.fromPeer;
            list.push_back(std::move(object));
        }
    return list;
}

Json HarnessWire::questions(const std::vector<UserQuestionRequest>& requests)
{
    Json list = Json::array();
    for (const UserQuestionRequest& request : requests) {
        Json questions = Json::array();
        for (const auto& question : request.questions) {
            Json options = Json::array();
            for (const auto& option : question.options)
                options.push_back({{"label", option.label}, {"description", option.description}});
            questions.push_back({{"question", question.question},
                                 {"header", question.header},
                                 {"multiSelect", question.multiSelect},
                                 {"options", std::move(options)}});
        }
        list.push_back({{"id", request.id}, {"questions", std::move(questions)}});
    }
    return list;
}

Json HarnessWire::page(const Json& items, const std::optional<QString>& limit, const std::optional<QString>& before,
                       const std::optional<QString>& after)
{
    // With no paging argument the list goes out whole, with uncut texts and without `hasMore` or
    // `total`.
    if (!limit && !before && !after)
        return {{"items", items}};
    const qsizetype size = pageSize(limit);
    const qsizetype total = qsizetype(items.size());
    const Json empty = {{"items", Json::array()}, {"hasMore", false}, {"total", total}};
    qsizetype end = total;
    if (before) {
        end = indexOfID(items, *before);
        if (end < 0)
            return empty;
    }
    // Without `after` the page is the last `size` items before `end`: of 100 items, size 20 gives
    // 80 to 99, and `before` naming item 80 gives 60 to 79. `size` has no upper bound, so the
    // start is held at 0.
    qsizetype start = std::max<qsizetype>(end - size, 0);
    if (after) {
        const qsizetype anchor = indexOfID(items, *after);
        if (anchor < 0)
            return empty;
        // A growing reply carries "rev": the anchor is sent again.
        start = items[anchor].contains("rev") ? anchor : anchor + 1;
        // Happens when `after` names the same item as `before` or a later one: both at index 5
        // give start 6 and end 5. The check also keeps the length below from going negative.
        if (start > end)
            return empty;
        // With `after` the page grows forward from the anchor: anchor 50 and size 20 give items 51
        // to 70.
        end = start + std::min(end - start, size);
    }
    Json page = Json::array();
    for (qsizetype i = start; i < end; ++i) {
        // A copy, so that shortening leaves the caller's list whole.
        Json item = items[i];
        if (item.is_object() && item.contains("kind") && item["kind"] == "tool") {
            shorten(item, "input");
            shorten(item, "result");
        }
        page.push_back(std::move(item));
    }
    // Looks backwards: it tells whether items precede the page, not whether any follow. It must be
    // worked out before `page` is moved from.
    const bool hasMore = start > 0 && !page.empty();
    return {{"items", std::move(page)}, {"hasMore", hasMore}, {"total", total}};
}

std::optional<HarnessItem> HarnessWire::itemFromWire(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = jsonField::text(object, "id");
    const auto kind = jsonField::string(object, "kind");
    if (!id || !kind || !kindFromWire(*kind))
        return std::nullopt;
    Json input = Json::object();
    if (const auto text = jsonField::text(object, "input")) {
        const QByteArray bytes = text->toUtf8();
        // With exceptions turned off, text that is not valid JSON gives a value that is not an
        // object. Arguments cut by `item` therefore come back as an empty object, which keeps the
        // rule that a row's input is an object.
        Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_object())
            input = std::move(parsed);
    }
    return HarnessItem({
        .id = *id,
        .kind = *kindFromWire(*kind),
        .text = jsonField::string(object, "text").value_or(QString()),
        .name = jsonField::string(object, "name").value_or(QString()),
        .input = std::move(input),
        .summary = jsonField::string(object, "summary").value_or(QString()),
        .status = statusFromWire(jsonField::string(object, "status").value_or(QString())),
        .result = jsonField::string(object, "result").value_or(QString()),
        .isError = jsonField::boolean(object, "isError").value_or(false),
        .parentID = jsonField::string(object, "parent"),
    });
}

std::optional<UserQuestionRequest> HarnessWire::questionFromWire(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = jsonField::text(object, "id");
    const Json* list = jsonField::array(object, "questions");
    if (!id || !list || list->empty())
        return std::nullopt;
    UserQuestionRequest request {.id = *id};
    for (const Json& entry : *list) {
        // One malformed question refuses the whole request, whereas a malformed option below is
        // only skipped and may leave its question with fewer options or none.
        if (!entry.is_object() || entry.empty())
            return std::nullopt;
        const auto text = jsonField::text(entry, "question");
        if (!text)
            return std::nullopt;
        UserQuestionRequest::Question question {
            .question = *text,
            .header = jsonField::string(entry, "header").value_or(QString()),
            .multiSelect = jsonField::boolean(entry, "multiSelect").value_or(false),
        };
        if (const Json* options = jsonField::array(entry, "options"))
            for (const Json& option : *options) {
                if (!option.is_object() || option.empty())
                    continue;
                if (const auto label = jsonField::string(option, "label"))
                    question.options.push_back({*label, jsonField::string(option, "description").value_or(QString())});
            }
        request.questions.push_back(std::move(question));
    }
    // A phrase in the header of one question is enough to decide for the whole request.
    const auto anyHeader = [&](const char* phrase) {
        return std::any_of(request.questions.begin(), request.questions.end(),
                           [&](const auto& q) { return q.header.contains(QLatin1String(phrase)); });
    };
    // An explicit source wins. `questions` writes neither `source` nor `answersAsTurn`, so for its
    // objects the header phrases decide both; changing those phrases where headers are written
    // changes the outcome here.
    const auto source = enumFromString<UserQuestionRequest::Source>(jsonField::string(object, "source").value_or(QString()));
    request.source = source.value_or(anyHeader("read from the reply") ? UserQuestionRequest::Source::inferred
                                                                      : UserQuestionRequest::Source::protocol);
    request.answersAsTurn = jsonField::boolean(object, "answersAsTurn").value_or(anyHeader("answer sends a new message"));
    return request;
}

Json HarnessItemDeltas::flush(const std::vector<HarnessItem>& items, const QUuid& conversation)
{
    // Taken once, so all deltas of a flush carry the same number. The steady clock does not run
    // backwards, so a later flush in the same process never gets a smaller one.
    const auto rev = std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    const auto isText = [](const HarnessItem& row) {
        return row.kind() == HarnessItem::Kind::assistant || row.kind() == HarnessItem::Kind::thinking;
    };
    QString newest;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (isText(*it)) {
            newest = it->id();
            break;
        }
    // Also true after a flush that found no assistant or thinking rows, since those are the only
    // ones remembered.
    const bool firstFlush = m_previous.isEmpty();
    QHash<QString, QString> next;
    Json deltas = Json::array();
    for (const HarnessItem& row : items) {
        if (!isText(row))
            continue;
        // Remembered before the checks below, so a row that is held back now still counts as
        // known, and later flushes send only what changes in it.
        next.insert(row.id(), row.text());
        const auto old = m_previous.constFind(row.id());
        if (old != m_previous.cend() && *old == row.text())
            continue;
        // The first flush sends only the last text row, not the whole history.
        if (firstFlush && row.id() != newest)
            continue;
        const QByteArray bytes = row.text().toUtf8();
        qsizetype offset = 0;
        if (old != m_previous.cend()) {
            const QByteArray held = old->toUtf8();
            // Offsets count UTF-8 bytes, not characters: after "Hé", which takes 3 bytes, the text
            // "Hé!" is sent as "!" at offset 3. A text that was rewritten and not extended keeps
            // offset 0 and is sent whole.
            if (bytes.startsWith(held))
                offset = held.size();
        }
        Json delta = {{"conversation", uuidText(conversation)},
                      {"id", row.id()},
                      {"kind", HarnessWire::kind(row.kind())},
                      {"text", QString::fromUtf8(bytes.mid(offset))},
                      {"offset", offset},
                      {"rev", rev}};
        if (row.parentID())
            delta["parent"] = *row.parentID();
        deltas.push_back(std::move(delta));
    }
    // Replaced only after the loop, because `old` points into the former table. Rows that have
    // gone from `items` are forgotten with it, and one that returns is sent from offset 0 unless
    // the table is empty by then and a newer text row exists.
    m_previous = std::move(next);
    return deltas;
}

} // namespace mirovanti
