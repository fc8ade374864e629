#pragma once

#include "core/Usage/SessionUsageSnapshot.h"

#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

// The expanded label of the session usage badge: the headline amount of a
// conversation family and what it means. Shows its snapshot; no controls.
class SessionUsageSummary : public QWidget {
    Q_OBJECT
public:
    explicit SessionUsageSummary(const SessionUsageSnapshot& snapshot, QWidget* parent = nullptr);
    void setSnapshot(const SessionUsageSnapshot& snapshot);

    // "N/A" when nothing could be priced, else two decimals without the N/A mark.
    static QString amountText(const UsageTotals& total);
    // "Includes child threads · …" or "Partial data · some usage is N/A · …".
    static QString noteText(const SessionUsageSnapshot& snapshot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    QLabel* m_amount;
    QLabel* m_note;
    QLabel* m_chevron;
};

// The popover of the session usage badge: the family's amount broken down by
// model and by thread, with token counts and what the figures mean.
class SessionUsageDetails : public QScrollArea {
    Q_OBJECT
public:
    explicit SessionUsageDetails(const SessionUsageSnapshot& snapshot, QWidget* parent = nullptr);
    void setSnapshot(const SessionUsageSnapshot& snapshot);
    const SessionUsageSnapshot& snapshot() const { return m_snapshot; }

    // "Cache hit 12.5% · read savings $0.0123".
    static QString cacheHitLine(const UsageTotals& total);
    // A thread whose engine reports no usage reads "N/A" whatever its totals hold.
    static QString threadCostText(const SessionUsageSnapshot::Row& row);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    SessionUsageSnapshot m_snapshot;
};

} // namespace mirovanti
