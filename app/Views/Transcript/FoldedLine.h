#pragma once

// The one-line form of a context, thinking or tool row, or of a run of tool
// calls: an icon, a title, the latest step, failure and count badges. A
// click opens it in place to each call, its arguments, its result and, for
// file edits, a line diff.

#include "core/Transcript/FoldedLineModel.h"
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QWidget>

namespace mirovanti {

class WorkingLine;

class FoldedLineHeader : public PlainButton {
    Q_OBJECT
public:
    FoldedLineHeader(FoldedLineModel::Header header, TintColor tint, QWidget* parent = nullptr);
    const FoldedLineModel::Header& model() const { return m_header; }
    WorkingLine* workingMark() const { return m_working; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont titleFont() const;
    QFont stepFont() const;

    FoldedLineModel::Header m_header;
    TintColor m_tint;
    WorkingLine* m_working = nullptr;
};

class FoldedLine : public QWidget {
    Q_OBJECT
public:
    // `key` names the line's open state in the transcript's view state.
    FoldedLine(FoldedLineModel model, const QString& key, const TranscriptContext& context, QWidget* parent = nullptr);

    const FoldedLineModel& model() const { return m_model; }
    FoldedLineHeader* header() const { return m_header; }
    bool isOpen() const { return m_state->open; }
    void setOpen(bool open);
    // The opened content, none while closed.
    QWidget* opened() const { return m_opened; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeOpened();

    FoldedLineModel m_model;
    QString m_key;
    TranscriptContext m_context;
    TranscriptRowState* m_state;
    FoldedLineHeader* m_header;
    QWidget* m_opened = nullptr;
};

} // namespace mirovanti
