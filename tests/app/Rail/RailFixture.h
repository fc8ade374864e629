#pragma once

// What the rail's views are tried over: a monitor over an empty machine that
// never samples, fixed readings, and a pointer moved where a person would move it.

#include "app/Views/SystemStats/RailStats.h"
#include "core/System/SystemMonitor.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti::test {

inline SystemMonitor::Sources idleMachine(const QString& root)
{
    SystemMonitor::Sources sources;
    sources.root = root;
    sources.uptime = [] { return 0.0; };
    sources.temperature = [] { return std::optional<double>(); };
    sources.disk = [] { return std::pair<uint64_t, uint64_t>(0, 0); };
    sources.cores = 1;
    return sources;
}

inline SystemSnapshot railReadings(double cpu, double memoryGiB, std::optional<double> temperature)
{
    SystemSnapshot snapshot;
    snapshot.cpuUsage = cpu;
    snapshot.memoryTotal = 16ull * 1073741824ull;
    snapshot.memoryUsed = uint64_t(memoryGiB * 1073741824.0);
    snapshot.temperature = temperature;
    return snapshot;
}

// The pointer entering and leaving a widget, as the platform reports it.
inline void enter(QWidget* widget)
{
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    QCursor::setPos(widget->mapToGlobal(inside.toPoint()));
    QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
}

inline void leave(QWidget* widget)
{
    QCursor::setPos(QPoint(-500, -500));
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// A move of the pointer to a point of the screen while a popup holds it.
inline void movePointer(QWidget* receiver, const QPoint& global)
{
    QCursor::setPos(global);
    const QPointF local = receiver->mapFromGlobal(QPointF(global));
    QMouseEvent event(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &event);
}

struct RailMonitorFixture : ::testing::Test {
    // The pointer away from where the views show, until a test moves it.
    RailMonitorFixture() { QCursor::setPos(QPoint(-500, -500)); }

    QTemporaryDir machineRoot;
    SystemMonitor monitor { idleMachine(machineRoot.path()) };
};

} // namespace mirovanti::test
