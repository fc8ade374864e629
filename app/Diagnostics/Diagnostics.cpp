#include "app/Diagnostics/Diagnostics.h"

#include "app/Diagnostics/HangWatchdog.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"

#include <QPointer>
#include <QWidget>
#include <mutex>
#include <utility>

namespace mirovanti::Diagnostics {

namespace {

std::mutex notesLock;
bool writePending = false; // a write is posted and has not yet taken its snapshot
std::map<QString, QString>& notes()
{
    static auto* values = new std::map<QString, QString>;
    return *values;
}

// The whole set, one "key: value" line each in key order; replaces the file
// at once, so a reader never finds it empty or half written. A failed write
// is ignored: the next changed note writes all again.
void writeContextLog(const std::map<QString, QString>& snapshot)
{
    QString text;
    for (const auto& [key, value] : snapshot)
        text += key + QStringLiteral(": ") + value + QLatin1Char('\n');
    try {
        writeSupportFile(HangWatchdog::directory() + QStringLiteral("/context.log"), text.toUtf8());
    } catch (const Error&) {
    }
}

struct NotedPlace {
    QPointer<const QWidget> widget;
    QRect area;
};

// Touched on the main thread only.
std::map<QString, NotedPlace>& notedPlaces()
{
    static auto* places = new std::map<QString, NotedPlace>;
    return *places;
}

void notePlaceNow(const QString& key, const QWidget& widget, const QRect& area)
{
    // A dialog or popover over the main window is placed in the main window's frame, where the driver clicks.
    const QWidget* top = widget.window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    const QPoint centre = top->mapFromGlobal(widget.mapToGlobal((area.isEmpty() ? widget.rect() : area).center()));
    note(key, QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
}

} // namespace

void notePlace(const QString& key, const QWidget& widget, const QRect& area)
{
    notedPlaces()[key] = {&widget, area};
    notePlaceNow(key, widget, area);
}

void notePlacesAgain()
{
    for (const auto& [key, place] : notedPlaces())
        if (place.widget)
            notePlaceNow(key, *place.widget, place.area);
}

void note(const QString& key, const QString& value)
{
    {
        std::lock_guard guard(notesLock);
        auto [it, inserted] = notes().try_emplace(key, value);
        if (!inserted) {
            if (it->second == value)
                return;
            it->second = value;
        }
        // One write carries every note made before it runs: notes that come
        // in a burst (a window's places, a second's tally) replace the file
        // once, not once each.
        if (std::exchange(writePending, true))
            return;
    }
    static SerialQueue& writes = SerialQueue::processWide(QStringLiteral("Mirovanti.Diagnostics"));
    writes.post([] {
        std::map<QString, QString> snapshot;
        {
            std::lock_guard guard(notesLock);
            writePending = false;
            snapshot = notes();
        }
        writeContextLog(snapshot);
    });
}

std::map<QString, QString> values()
{
    std::lock_guard guard(notesLock);
    return notes();
}

void noteControl(const QString& key, const QWidget* control)
{
    if (!control || !control->isVisible() || !control->isEnabled()) {
        note(key, QStringLiteral("off"));
        return;
    }
    const QPoint centre = control->mapTo(control->window(), control->rect().center());
    note(key, QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
}

} // namespace mirovanti::Diagnostics
