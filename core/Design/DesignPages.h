#pragma once

#include "core/Design/DesignDevice.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// One artboard as a page: its title and, when it has one, its device (none
// follows the design's device).
struct DesignPage {
    QString name;
    QString artboard; // "artboards/<file>"
    std::optional<DesignDevice> device;
    bool operator==(const DesignPage&) const = default;
};

// A design's page list, "pages.json" at the top of its root; the only reader
// and writer of that file. Reading never fails: a missing or malformed file
// counts as an empty list.
namespace DesignPages {

inline const QString file = QStringLiteral("pages.json");

std::vector<DesignPage> read(const QString& root);
// The listed pages for a change of the list: none without a file; a file
// that cannot be read or decoded throws rather than count as empty.
std::vector<DesignPage> stored(const QString& root);
// Replaces "pages.json" atomically.
void write(const std::vector<DesignPage>& pages, const QString& root);
// One page per given artboard, in their order: the first listed page of it,
// else its default page.
std::vector<DesignPage> pages(const QString& root, const QStringList& artboards);
// "artboards/home-screen.tsx" → "Home screen", no device.
DesignPage defaultPage(const QString& artboard);
// The artboard's own device comment, else its listed page's device.
std::optional<DesignDevice> device(const QString& artboard, const QString& root);
// The "// @device: <word>" comment of the source's first 5 lines.
std::optional<DesignDevice> declaredDevice(const QString& source);
// "desktop", "tablet", "phone" or "mobile", in any letter case.
std::optional<DesignDevice> device(const QString& word);

} // namespace DesignPages
} // namespace mirovanti
