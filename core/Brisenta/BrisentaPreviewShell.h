#pragma once

// The page one canvas artboard runs in: the design tokens as Tailwind's
// configuration and font faces, the design system and the artboard compiled
// in the page, its height, inspect picks and captures posted to the app over
// the "artboard" message handler. Pure text.

#include "core/Brisenta/BrisentaTheme.h"

#include <QString>
#include <array>
#include <optional>

namespace mirovanti::BrisentaPreviewShell {

// The five scripts the page names, in its loading order.
inline const QString tailwindScript = QStringLiteral("https://cdn.tailwindcss.com");
inline const QString reactScript = QStringLiteral("https://unpkg.com/react@18.3.1/umd/react.production.min.js");
inline const QString reactDOMScript = QStringLiteral("https://unpkg.com/react-dom@18.3.1/umd/react-dom.production.min.js");
inline const QString babelScript = QStringLiteral("https://unpkg.com/@babel/standalone@7.25.6/babel.min.js");
inline const QString htmlToImageScript = QStringLiteral("https://unpkg.com/html-to-image@1.11.11/dist/html-to-image.js");
inline const std::array<QString, 5> scripts {tailwindScript, reactScript, reactDOMScript, babelScript,
                                             htmlToImageScript};

// The whole document. `library` is design-system.tsx, absent for its own
// artboard; `transparent` drops the surface colour behind the page.
QString html(const QString& code, int refreshKey, const BrisentaTheme& theme, bool building,
             const std::optional<QString>& library, bool transparent);

} // namespace mirovanti::BrisentaPreviewShell
