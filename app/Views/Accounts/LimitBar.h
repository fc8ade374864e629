#pragma once

#include "core/Engines/EngineUsage.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

namespace mirovanti {

// One usage-limit window of an account in a row: its title, a bar filled to
// the percent, the percent and when the window resets. Fixed columns keep
// the bars of every row and every card aligned.
class LimitBar : public QWidget {
public:
    static constexpr int titleWidth = 92;
    static constexpr int percentWidth = 32;
    static constexpr int resetWidth = 88;
    static constexpr int gap = 7;

    // `tint` draws a window below the warning level.
    LimitBar(EngineUsageWindow limit, QColor tint, QWidget* parent = nullptr);

    // Red from 90 %, orange from 75 %, else the tint.
    static QColor color(qint64 percent, const QColor& tint, const QPalette& palette);

    const EngineUsageWindow& limit() const { return m_limit; }
    QColor color() const { return color(m_limit.percent, m_tint, palette()); }
    QString percentText() const { return QStringLiteral("%1%").arg(m_limit.percent); }
    // "resets in 3 hr." and the like, empty without a reset time.
    const QString& resetText() const { return m_reset; }
    // Laid out per width.
    QRectF trackRect() const { return m_track; }
    QRectF fillRect() const;
    QRectF resetRect() const { return m_resetRect; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    EngineUsageWindow m_limit;
    QColor m_tint;
    QString m_title, m_shownTitle, m_reset;
    QRectF m_titleRect, m_track, m_percentRect, m_resetRect;
};

} // namespace mirovanti
