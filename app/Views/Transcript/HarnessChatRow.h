#pragma once

// One transcript row drawn by its kind: the person's turn, a message from
// another thread, an assistant reply, a folded context, thinking or tool
// line, or a note. Draws nothing for a row that shows nothing.

#include "core/Harness/HarnessItem.h"
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>
#include <vector>

namespace mirovanti {

class HarnessChatRow : public QWidget {
    Q_OBJECT
public:
    // `key` names the row's view state in the transcript.
    HarnessChatRow(const HarnessItem& item, std::vector<HarnessItem> children, const QString& key,
                   const TranscriptContext& context, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    bool isEmpty() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace mirovanti
