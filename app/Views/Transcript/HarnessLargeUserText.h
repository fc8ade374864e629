#pragma once

// A very long user message, shown as a header with its line count that
// opens to one page of 2,048 characters at a time with a pager. The text is
// cut into pages and counted in the background each time the view is shown.

#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace mirovanti {

class ComposerText;
class SelectableText;
class WorkingRing;

class HarnessLargeUserText : public QWidget {
    Q_OBJECT
public:
    // `state` keeps whether it is open and the page across redraws.
    HarnessLargeUserText(QString text, TranscriptRowState& state, QWidget* parent = nullptr);

    QString headerTitle() const;
    bool isExpanded() const { return m_state->expanded; }
    bool isPrepared() const { return m_lines.has_value(); }
    // The page shown, clamped to the last one.
    int shownPage() const;
    QString pagerText() const;
    QString pageText() const;
    QAbstractButton* header() const { return m_header; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    bool showsProgress() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void prepare();
    void refresh();

    QString m_text;
    TranscriptRowState* m_state;
    std::vector<QString> m_pages;
    std::optional<int> m_lines;
    int m_run = 0;
    QAbstractButton* m_header;
    WorkingRing* m_progress;
    SelectableText* m_page;
    QWidget* m_pager;
    QPushButton* m_previous;
    ComposerText* m_pageNumber;
    QPushButton* m_next;
};

} // namespace mirovanti
