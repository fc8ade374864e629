/*
 * Converts a board layout between JSON text and the struct. Reading passes through decodedLayout,
 * which checks the kind of each needed value before taking it and gives up on the whole layout at
 * the first wrong one. Writing builds the complete JSON first and hands it to DesignFiles last, so
 * a number that fails leaves the stored file as it was. Keys the struct has no field for are
 * ignored on reading and therefore gone after the next write.
 */
#include "core/Design/DesignLayout.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignJsonText.h"
#include "core/Foundation/Json.h"

#include <cmath>

namespace mirovanti {

namespace {

bool hasLayoutNumber(const Json& object, const char* key)
{
    return object.contains(key) && object[key].is_number();
}

// An optional size: absent or null is none, another kind fails the file.
bool readLayoutSize(const Json& object, const char* key, std::optional<double>& out)
{
    if (!object.contains(key) || object[key].is_null())
        return true;
    if (!object[key].is_number())
        return false;
    out = object[key].get<double>();
    return true;
}

std::optional<DesignLayout> decodedLayout(const QByteArray& bytes)
{
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is no object and so fails the check below.
    const Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object() || !json.contains("boards") || !json["boards"].is_object() || !json.contains("offset")
        || !json["offset"].is_object() || !hasLayoutNumber(json, "scale") || !json.contains("version")
        || !json["version"].is_number_integer())
        return std::nullopt;
    const Json& offset = json["offset"];
    if (!hasLayoutNumber(offset, "x") || !hasLayoutNumber(offset, "y"))
        return std::nullopt;
    DesignLayout layout;
    // Whatever version number was read is kept, and write puts the same one back.
    layout.version = json["version"].get<int>();
    layout.scale = json["scale"].get<double>();
    layout.offset = {offset["x"].get<double>(), offset["y"].get<double>()};
    for (const auto& [key, board] : json["boards"].items()) {
        if (!board.is_object() || !hasLayoutNumber(board, "x") || !hasLayoutNumber(board, "y"))
            return std::nullopt;
        DesignLayout::Placement placement {board["x"].get<double>(), board["y"].get<double>(), {}, {}};
        if (!readLayoutSize(board, "width", placement.width) || !readLayoutSize(board, "height", placement.height))
            return std::nullopt;
        layout.boards[QString::fromStdString(key)] = placement;
    }
    return layout;
}

// JSON has no form for NaN or infinity. A null in place of a position or the scale would make the
// next read refuse the whole layout, so the write stops here instead.
double finiteLayoutNumber(double value)
{
    if (!std::isfinite(value))
        throw Error(QStringLiteral("The board layout holds a number that is not finite."));
    return value;
}

} // namespace

std::optional<DesignLayout> DesignLayout::read(const QString& root)
{
    try {
        return decodedLayout(DesignFiles(root).read(file));
    } catch (const Error&) {
        return std::nullopt;
    }
}

void DesignLayout::write(const QString& root) const
{
    Json placed = Json::object();
    for (const auto& [key, board] : boards) {
        Json entry {{"x", finiteLayoutNumber(board.x)}, {"y", finiteLayoutNumber(board.y)}};
        // An unmeasured size leaves its key out, which readLayoutSize takes as none again.
        if (board.width)
            entry["width"] = finiteLayoutNumber(*board.width);
        if (board.height)
            entry["height"] = finiteLayoutNumber(*board.height);
        placed[key.toStdString()] = std::move(entry);
    }
    const Json json {{"boards", placed},
                     {"offset", {{"x", finiteLayoutNumber(offset.x)}, {"y", finiteLayoutNumber(offset.y)}}},
                     {"scale", finiteLayoutNumber(scale)},
                     {"version", version}};
    DesignFiles(root).write(escapingSlashes(dumpJsonPretty(json)), file);
}

} // namespace mirovanti
