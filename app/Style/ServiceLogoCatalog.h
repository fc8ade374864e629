#pragma once

#include <QHash>
#include <QString>
#include <optional>

class QSvgRenderer;

namespace mirovanti {

// One known service: its brand name, its brand colour as RRGGBB (none for
// some), and whether its mark ships as resources/ServiceLogos/<slug>.svg.
struct ServiceLogoEntry {
    QString title;
    std::optional<QString> hex;
    bool hasAsset = false;
};

// The services a logo knows by slug (exact, case-sensitive), and their marks.
namespace ServiceLogoCatalog {

const QHash<QString, ServiceLogoEntry>& entries();
// The packaged mark of a service whose row ships one; none otherwise.
std::optional<QString> assetURL(const QString& slug);
// The mark, read once and kept; none when there is none or it cannot be read
// (nothing is kept then, so the next call tries again). Drawn as a template.
QSvgRenderer* image(const QString& slug);

} // namespace ServiceLogoCatalog
} // namespace mirovanti
