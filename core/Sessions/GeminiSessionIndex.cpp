#include "core/Sessions/GeminiSessionIndex.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Sessions/SessionJSONLines.h"

#include <QFileInfo>

namespace mirovanti::GeminiSessionIndex {

namespace {

std::optional<QString> geminiString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

bool isArrayOfObjects(const Json& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

const Json* toolCalls(const Json& message)
{
    for (const char* key : {"toolCalls", "tool_calls"})
        if (const auto it = message.find(key); it != message.end() && isArrayOfObjects(*it))
            return &*it;
    return nullptr;
}

std::optional<Document> readDocument(const QString& path)
{
    Document document;
    if (QFileInfo(path).suffix() == QLatin1String("json")) {
        const std::optional<QByteArray> bytes = readRegularFile(path, largeSupportFileLimit);
        if (!bytes)
            return std::nullopt;
        const Json object = Json::parse(bytes->toStdString(), nullptr, false);
        if (!object.is_object())
            return std::nullopt;
        document.apply(object);
        return document;
    }
    if (!SessionJSONLines::read(path, [&](const Json& object) {
            document.apply(object);
            return true;
        }))
        return std::nullopt;
    return document;
}

} // namespace

void Document::apply(const Json& object)
{
    if (const auto set = object.find("$set"); set != object.end() && set->is_object()) {
        apply(*set);
        return;
    }
    if (const auto list = object.find("messages"); list != object.end() && isArrayOfObjects(*list))
        messages.assign(list->begin(), list->end());
    if (object.contains("type")) {
        if (const auto id = geminiString(object, "id")) {
            const auto same = std::find_if(messages.begin(), messages.end(),
                                           [&](const Json& message) { return geminiString(message, "id") == id; });
            if (same != messages.end()) {
                *same = object;
                return;
            }
        }
        messages.push_back(object);
        return;
    }
    for (const auto& [key, value] : object.items())
        if (key != "messages")
            fields[key] = value;
}

std::optional<std::vector<HarnessItem>> transcript(const QString& path)
{
    const auto document = readDocument(path);
    if (!document)
        return std::nullopt;
    std::vector<HarnessItem> rows;
    for (const Json& message : document->messages) {
        const QString type = geminiString(message, "type").value_or(QString());
        const bool fromUser = type == QLatin1String("user") || type == QLatin1String("USER_INPUT");
        if (!fromUser && type != QLatin1String("gemini") && type != QLatin1String("PLANNER_RESPONSE"))
            continue;
        const QString rowID = geminiString(message, "id").value_or(QStringLiteral("gemini-%1").arg(rows.size()));
        const auto content = message.find("content");
        const QString text = SessionJSONLines::messageText(content == message.end() ? nullptr : &*content);
        if (!text.isEmpty())
            rows.push_back(HarnessItem(rowID, fromUser ? HarnessItem::Kind::user : HarnessItem::Kind::assistant, text));
        if (const Json* calls = toolCalls(message)) {
            for (std::size_t i = 0; i < calls->size(); ++i) {
                const Json& call = (*calls)[i];
                const QString name = geminiString(call, "name").value_or(QStringLiteral("Tool"));
                const auto args = call.find("args");
                rows.push_back(HarnessItem({
                    .id = geminiString(call, "id").value_or(rowID + QStringLiteral("-tool-%1").arg(i)),
                    .kind = HarnessItem::Kind::tool,
                    .name = name,
                    .input = args != call.end() && args->is_object() ? *args : Json::object(),
                    .summary = name,
                    .status = geminiString(call, "status") == QLatin1String("error") ? HarnessItem::Status::error
                                                                                       : HarnessItem::Status::ok,
                    .result = geminiString(call, "resultDisplay").value_or(QString()),
                }));
            }
        }
    }
    return rows;
}

} // namespace mirovanti::GeminiSessionIndex
