#pragma once

#include <QString>
#include <QVariantMap>

namespace mirovanti {

// What an element picked in the canvas's inspect mode tells the design
// agent: one line naming the artboard's file and the element (tag, text,
// classes, selector, markup), typed into the agent's terminal for the
// person to add their words to. The page's values are outside input: every
// control character becomes a space and each value is cut to its length,
// so nothing in them can end the paste, press a key or run a command.
namespace BrisentaPickNote {

QString text(const QString& artboardFile, const QVariantMap& info);

} // namespace BrisentaPickNote
} // namespace mirovanti
