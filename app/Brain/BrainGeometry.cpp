/*
 * Decodes the picture's regions from JSON and answers which region belongs to a kind or lies under
 * a point. Decoding goes entry by entry, collecting readable problem texts instead of letting
 * decode errors out. File order is kept and matters: both lookups return the first match, so an
 * earlier region wins over a later one of the same kind or one it overlaps.
 */
#include "app/Brain/BrainGeometry.h"

#include "core/Foundation/Json.h"

#include <cmath>

namespace mirovanti {

namespace {

QPointF decodePoint(const KeyedDecoder& object, const char* key)
{
    const KeyedDecoder point = object.at(key).keyed();
    return {point.decode<double>("x"), point.decode<double>("y")};
}

// None for a region of no thread kind, which the picture may hold for itself.
std::optional<BrainRegion> decodeRegion(const JsonDecoder& decoder)
{
    const KeyedDecoder object = decoder.keyed();
    // The id is looked at before the other fields, so an entry of no thread kind is skipped
    // without its remaining fields being read or reported.
    const std::optional<ThreadKind> kind = enumFromString<ThreadKind>(object.decode<QString>("id"));
    if (!kind)
        return std::nullopt;
    BrainRegion region;
    region.kind = *kind;
    region.labelPosition = decodePoint(object, "labelPosition");
    region.calloutAnchor = decodePoint(object, "calloutAnchor");
    const KeyedDecoder bounds = object.at("visibleBounds").keyed();
    region.visibleBounds = QRectF(bounds.decode<double>("x"), bounds.decode<double>("y"),
                                  bounds.decode<double>("width"), bounds.decode<double>("height"));
    for (const std::vector<double>& vertex : object.decode<std::vector<std::vector<double>>>("hitPolygon")) {
        // Checked before indexing, as a shorter vertex would be read past its end. Numbers after
        // the second are ignored.
        if (vertex.size() < 2)
            object.at("hitPolygon").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("a vertex needs x and y"));
        region.hitPolygon << QPointF(vertex[0], vertex[1]);
    }
    // With no vertices the path stays empty and hit() never matches the region, though region()
    // still finds it.
    if (!region.hitPolygon.isEmpty()) {
        region.hitPath.addPolygon(region.hitPolygon);
        region.hitPath.closeSubpath();
        // With Qt's default odd-even rule, parts that an outline crossing itself goes round twice
        // would become holes in the hit area.
        region.hitPath.setFillRule(Qt::WindingFill);
    }
    return region;
}

// Puts the place of the error before its description when the error has one.
QString decodeProblem(const DecodeError& error)
{
    return error.pathText().isEmpty() ? error.description()
                                      : QStringLiteral("%1: %2").arg(error.pathText(), error.description());
}

} // namespace

BrainGeometry BrainGeometry::fromJson(QByteArrayView bytes, QStringList& problems)
{
    std::vector<BrainRegion> regions;
    try {
        const Json json = parseJson(bytes);
        const JsonDecoder file(json);
        const JsonDecoder list = file.keyed().at("regions");
        if (!list.json().is_array())
            list.typeMismatch("array");
        for (std::size_t i = 0; i < list.json().size(); ++i) {
            // The inner try costs a malformed entry only itself; the outer one catches trouble
            // with the file as a whole.
            try {
                if (std::optional<BrainRegion> region = decodeRegion(list.element(i)))
                    regions.push_back(std::move(*region));
            } catch (const DecodeError& error) {
                problems << QStringLiteral("regions.json %1").arg(decodeProblem(error));
            }
        }
    } catch (const DecodeError& error) {
        problems << QStringLiteral("regions.json %1").arg(decodeProblem(error));
    }
    return BrainGeometry(std::move(regions));
}

const BrainRegion* BrainGeometry::region(ThreadKind kind) const
{
    // The pointer leads into m_regions, so it is good only while this geometry lives and is not
    // assigned to.
    for (const BrainRegion& region : m_regions)
        if (region.kind == kind)
            return &region;
    return nullptr;
}

std::optional<ThreadKind> BrainGeometry::hit(QPointF view, const BrainTransform& transform) const
{
    if (!std::isfinite(view.x()) || !std::isfinite(view.y()))
        return std::nullopt;
    // Polygons are in picture units, so the point is converted rather than the paths. With scale
    // 0.5 and origin (100, 0), view point (600, 300) becomes (1000, 600).
    const QPointF picture = transform.toPicture(view);
    for (const BrainRegion& region : m_regions)
        if (region.hitPath.contains(picture))
            return region.kind;
    return std::nullopt;
}

} // namespace mirovanti
