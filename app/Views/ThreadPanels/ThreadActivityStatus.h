#pragma once

#include "app/Harness/Threads/ThreadStatusLine.h"

#include <QWidget>

namespace mirovanti {

// A thread's status line as its card draws it: the headline (red when
// failed, orange while waiting on the person), the detail cut in the middle
// (a reason at its end, the card's tooltip holding it whole) beside a running time in a fixed 58-point slot, and a child thread's
// workspace line. The running time advances on the shared 1 Hz beat while
// shown; only its slot repaints then.
class ThreadActivityStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr int timerSlot = 58;

    explicit ThreadActivityStatus(QWidget* parent = nullptr);

    void setLine(const ThreadStatusLine& line);
    const ThreadStatusLine& line() const { return m_line; }
    // The detail as drawn, cut to the width it has.
    const QString& shownDetail() const { return m_shownDetail; }
    // The running time as it reads now.
    QString timerText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int lineHeight() const;
    QRect timerRect() const;
    void cutDetail();
    void advance();

    ThreadStatusLine m_line;
    QString m_shownDetail;
    QString m_shownTimer;
    bool m_holding = false;
};

} // namespace mirovanti
