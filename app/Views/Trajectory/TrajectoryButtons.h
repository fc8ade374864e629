#pragma once

// The small plain buttons of the trajectory views: the inspector's tab
// titles, the control bar's icon switches and its source chips.

#include "core/Trajectory/TrajectoryEvent.h"

#include <QAbstractButton>
#include <optional>

namespace mirovanti {

// A title on a rounded ground that shows while it is the open tab.
class TrajectoryTabButton : public QAbstractButton {
public:
    explicit TrajectoryTabButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A symbol in a 24 × 22 frame: in its tint (the brand accent without one) on
// the tint at 14 % while checked, in the secondary colour on nothing otherwise.
class TrajectoryIconButton : public QAbstractButton {
public:
    TrajectoryIconButton(const QString& symbol, std::optional<QColor> tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 24, 22 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
};

// A source's label on a chip: in its colour on the colour at 14 % while
// checked (shown), faded on nothing otherwise.
class SourceToggle : public QAbstractButton {
public:
    explicit SourceToggle(TrajectoryEvent::Source source, QWidget* parent = nullptr);
    TrajectoryEvent::Source source() const { return m_source; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrajectoryEvent::Source m_source;
};

} // namespace mirovanti
