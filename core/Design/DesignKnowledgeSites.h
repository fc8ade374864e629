#pragma once

#include <QString>

namespace mirovanti::DesignKnowledgeSites {

// The public documentation sites whose pages the knowledge base downloads.
inline const QString gsapOrigin = QStringLiteral("https://gsap.com");
inline const QString motionOrigin = QStringLiteral("https://motion.dev");
inline const QString motionHost = QStringLiteral("motion.dev");

} // namespace mirovanti::DesignKnowledgeSites
