#pragma once

#include "core/Design/DesignRuntimeResources.h"
#include "core/Design/DesignTheme.h"

#include <QString>
#include <optional>

namespace mirovanti {

// How a preview page sizes itself: `canvas` is a tile as tall as its content,
// one "screen" pinned at 760 px and scrolling undone (shots); `preview`
// behaves like a real viewport (live views, shared pages).
enum class DesignRenderMode { canvas, preview };

// The one HTML document in which an artboard is compiled (Babel), rendered
// (React, Motion, Tailwind), measured and drawn to PNG. The page posts "ok",
// "error" and "shot-result" to the `artboard` message handler (or to its
// parent window in an iframe) and offers window.__setReducedMotion(on) and
// window.__shot(). Pure; any thread.
namespace DesignPreviewShell {

inline const QString tailwindScript = QStringLiteral("https://cdn.tailwindcss.com/3.4.10");

struct Arguments {
    QString artboard;
    QString artboardFile;
    std::optional<QString> library;
    QString libraryFile = QStringLiteral("design-system.tsx");
    DesignTheme theme = DesignTheme::defaults();
    int width = 1200;
    bool reducedMotion = false;
    int refreshKey = 0;
    bool shot = false;
    DesignRenderMode mode = DesignRenderMode::canvas;
    bool phoneFrame = false;
};

// Never fails: problems of the sources become the page's own error.
// `runtime` names the scripts' addresses.
QString html(const Arguments& arguments,
             const DesignRuntimeResources::Runtime& runtime = DesignRuntimeResources::installed());

} // namespace DesignPreviewShell
} // namespace mirovanti
