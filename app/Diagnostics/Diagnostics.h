#pragma once

#include <QRect>
#include <QString>
#include <map>

class QWidget;

namespace mirovanti {

// A few notes on what the program is doing (version, launch time, the
// project, session and panels on screen), kept in memory and mirrored to
// "context.log" in the log folder; the hang watchdog copies them into its
// entries. Callable from any thread.
namespace Diagnostics {

// Records a note; the file is rewritten later, on the diagnostics queue, and
// only when the value changed, so callers may note their state on every redraw.
void note(const QString& key, const QString& value);
// Notes where a control shows: the centre of `area` (the whole widget when
// empty) as "x,y" in the window its window stands over (itself when none), so
// a driver from outside can click it. Main thread.
void notePlace(const QString& key, const QWidget& widget, const QRect& area = {});
// Notes every place again where its widget still lives: a row laid above
// the content moves them all without a move of their own. Main thread.
void notePlacesAgain();
// A copy of every note.
std::map<QString, QString> values();
// Notes where a control is in its window, "x,y" of its centre, or "off"
// while it cannot be pressed: what a person sees as a button to press.
// Main thread only.
void noteControl(const QString& key, const QWidget* control);

} // namespace Diagnostics
} // namespace mirovanti
