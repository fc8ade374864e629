/*
 * Puts a question with two to eight options to the person and turns their reply into one text
 * block. pick checks the options, posts them to the "pick" route with pickTimeout as the limit,
 * and pickAnswer words the result. Bad arguments, a studio that cannot be reached and an error in
 * the reply end as MCPError. A dismissed, expired or replaced picker is an ordinary answer that
 * tells the caller to ask in words.
 */
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignPickOptionPayload.h"

#include <algorithm>

namespace mirovanti::DesignStudioMCP {

namespace {

const QString askInWords
    = QStringLiteral(" Nothing was chosen. Ask them in words which one they want \u2014 do not assume one and carry on.");

std::optional<QString> pickText(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

} // namespace

// A null value, a wrong type and blank text all count as unnamed, so pick can pass value("id",
// Json()) for a missing key without a separate check.
bool named(const Json& value)
{
    return value.is_string() && !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

QString pickAnswer(const Json& reply)
{
    const QString outcome = pickText(reply, "outcome").value_or(QString());
    if (outcome == u"chose") {
        const QString id = pickText(reply, "id").value_or(QString());
        // A reply without a label repeats the id, as in "chose a — a."
        return QStringLiteral("chose ") + id + QStringLiteral(" \u2014 ") + pickText(reply, "label").value_or(id) + u'.';
    }
    if (outcome == u"cancelled")
        return QStringLiteral("cancelled: they dismissed the picker.") + askInWords;
    if (outcome == u"timedOut")
        return QStringLiteral("timedOut: nobody answered and the picker closed itself.") + askInWords;
    if (outcome == u"superseded")
        return QStringLiteral("superseded: a later design_pick replaced this one.") + askInWords;
    return QStringLiteral("The studio answered with nothing usable.") + askInWords;
}

Json pick(const Json& arguments, const Context& context)
{
    Json options = arguments.value("options", Json());
    // Anything malformed becomes an empty array, so the size check below rejects it. One string
    // among three objects is enough for that.
    if (!options.is_array() || !std::all_of(options.begin(), options.end(), [](const Json& option) { return option.is_object(); }))
        options = Json::array();
    if (options.size() < 2 || options.size() > 8)
        throw MCPError(QStringLiteral("design_pick takes between two and eight options"));
    for (const Json& option : options)
        if (!named(option.value("id", Json())) || !named(option.value("label", Json())))
            throw MCPError(QStringLiteral("every option needs a non-empty id and label"));
    QStringList ids;
    // Ids are compared exactly as sent, so "a" and "a " are different ids.
    for (const Json& option : options) {
        const QString id = QString::fromStdString(option["id"].get<std::string>());
        if (ids.contains(id))
            throw MCPError(QStringLiteral("option ids must be unique"));
        ids.append(id);
    }
    QStringList unshown;
    Json payload = Json::array();
    for (const Json& option : options) {
        const std::optional<QString> image = pickText(option, "image");
        // An unusable image is only noted for the answer; the option is still offered. Blank image
        // text is not noted.
        if (image && named(option["image"]) && !DesignPickOptionPayload::imageURL(image, context.root))
            unshown.append(*image);
        Json entry {{"id", option["id"]}, {"label", option["label"]}};
        if (const auto note = option.find("note"); note != option.end() && note->is_string())
            entry["note"] = *note;
        if (image)
            entry["image"] = option["image"];
        payload.push_back(std::move(entry));
    }
    Json body {{"root", context.root.toStdString()}, {"options", std::move(payload)}};
    if (const auto title = arguments.find("title"); title != arguments.end() && title->is_string())
        body["title"] = *title;
    const auto endpoint = bridge(context.endpoint);
    if (!endpoint)
        throw MCPError(pickClosed);
    Json reply;
    try {
        reply = DesignStudioMCP::post(body, QStringLiteral("pick"), *endpoint, pickTimeout);
    } catch (const MCPError& failure) {
        // Losing the app during the post reads the same as finding no endpoint. Other failures
        // keep their own text.
        if (failure.text() == appClosed)
            throw MCPError(pickClosed);
        throw;
    }
    if (const auto error = pickText(reply, "error"))
        throw MCPError(*error);
    QString text = pickAnswer(reply);
    if (!unshown.isEmpty())
        text += QStringLiteral("\nShown without a picture (not an image inside the project, nor an http(s) URL): ")
            + unshown.join(QStringLiteral(", "));
    return Json::array({block(text)});
}

} // namespace mirovanti::DesignStudioMCP
