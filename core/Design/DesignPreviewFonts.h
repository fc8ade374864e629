#pragma once

#include "core/Design/DesignRuntimeResources.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace mirovanti {

// The font faces shipped with the preview runtime, so that a preview or a shot
// asks no third party for the theme's fonts: a Google Fonts stylesheet is
// answered from the shipped files, and a family that is not shipped falls
// back to the system face without a request. Exports keep the links.
namespace DesignPreviewFonts {

inline const QString stylesheetHost = QStringLiteral("fonts.googleapis.com");
inline const QString fontFileHost = QStringLiteral("fonts.gstatic.com");
// Under the shell's host, so the page reads the faces as its own origin's:
// "/fonts/css2" and "/fonts/css" answer the two stylesheet kinds, and
// "/fonts/<file>.otf" the faces.
inline const QString prefix = QStringLiteral("/fonts/");

// Where the shipped faces are (Debian's fonts-inter); none when not installed.
std::optional<QString> directory();
// The families shipped, as a stylesheet names them.
QStringList families();

// The shell address that answers a Google Fonts stylesheet address, or none
// for any other address.
std::optional<QUrl> localStylesheet(const QUrl& url);
// A Google Fonts file address, which a preview never fetches.
bool isFontFile(const QUrl& url);
// The answer for a shell path under the font addresses above, or none when the
// path is not one of them.
std::optional<DesignRuntimeResources::Response> response(const QUrl& url,
                                                         const std::optional<QString>& directory = DesignPreviewFonts::directory());

} // namespace DesignPreviewFonts
} // namespace mirovanti
