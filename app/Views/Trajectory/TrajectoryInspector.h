#pragma once

// The pane beside the trajectory log that shows everything known of the
// store's selected event: a header (source, turn and step, tool) and four
// tabs, a summary of its fields and its payload, result and raw transcript
// line as the store reads them back. It never changes the store.

#include "core/Models/TintColor.h"
#include "core/Trajectory/TrajectoryDetail.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mirovanti {

class SourceTag;
class TrajectoryStore;

class TrajectoryInspector : public QWidget {
    Q_OBJECT
public:
    enum class Tab { summary, payload, result, raw };
    // Texts longer than this are cut before layout; Copy takes them whole.
    static constexpr int shownCharacters = 100000;

    TrajectoryInspector(TrajectoryStore& store, TintColor tint, QWidget* parent = nullptr);

    // The short text of a duration in seconds ("250 ms", "1.0 s", "2m 5s",
    // "1h 2m"); a value that is not finite reads "0 ms".
    static QString format(double seconds);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // What is on screen, for tests.
    QWidget* emptyState() const { return m_empty; }
    QString headerText() const;
    // The summary's rows as label and value, with the value's colour.
    struct SummaryRow {
        QString label;
        QString value;
        QColor color;
    };
    const std::vector<SummaryRow>& summaryRows() const { return m_rows; }
    QAbstractButton* tabButton(Tab tab) const;
    // The text the open text tab shows (cut), its "more characters" line and its Copy.
    QPlainTextEdit* textView() const { return m_text; }
    QLabel* moreLabel() const { return m_more; }
    QLabel* emptyTextLabel() const { return m_emptyText; }
    QAbstractButton* copyButton() const { return m_copy; }

Q_SIGNALS:
    // The detail of the selected event arrived and is shown.
    void detailShown();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showDetail();
    void fillSummary();
    void fillText();
    void placeCopy();

    TrajectoryStore& m_store;
    TintColor m_tint;
    Tab m_tab = Tab::summary;
    std::optional<TrajectoryEvent> m_event;
    TrajectoryDetail m_detail;
    bool m_hasDetail = false;
    quint64 m_request = 0;
    std::vector<SummaryRow> m_rows;

    QWidget* m_empty;
    QWidget* m_body;
    SourceTag* m_tag;
    QLabel* m_turn;
    QLabel* m_tool;
    std::vector<QAbstractButton*> m_tabs;
    QStackedWidget* m_pages;
    QScrollArea* m_summaryScroll;
    QWidget* m_summary = nullptr;
    QWidget* m_textPage;
    QPlainTextEdit* m_text;
    QLabel* m_more;
    QLabel* m_emptyText;
    QAbstractButton* m_copy;
};

} // namespace mirovanti
