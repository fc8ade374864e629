#pragma once

#include "app/Harness/Threads/ThreadCardModel.h"

#include <QColor>
#include <QWidget>

namespace mirovanti {

class ActivityMarkView;
class HarnessSession;

// The small round state of a thread, 14 points square: an orange halo that
// breathes while the thread asks the person something, a spinning arc in
// the tint while it is busy, and the centre dot. `setThread` reads the thread
// again.
class StatusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 14;

    StatusRing(QColor tint, bool selected, QWidget* parent = nullptr);

    void setThread(const HarnessSession& thread);
    ThreadCardModel::Dot dot() const { return m_dot; }
    QColor dotColor() const;
    ActivityMarkView* halo() const { return m_halo; }
    ActivityMarkView* spinner() const { return m_spinner; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    bool m_selected;
    ThreadCardModel::Dot m_dot = ThreadCardModel::Dot::rest;
    ActivityMarkView* m_halo;
    ActivityMarkView* m_spinner;
};

} // namespace mirovanti
