#pragma once

#include "core/Models/TintColor.h"

#include <QWidget>

namespace mirovanti {

class EditorDocument;
class PaneDot;
class PaneText;

// The strip under the editor: the shown file's path below the project, an
// unsaved dot, the selection, the caret, the indentation and the language;
// "No file open" without a document. It reads the document when it is given
// one; its host gives it again whenever a document changes.
class EditorStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 22;

    explicit EditorStatusBar(QWidget* parent = nullptr);

    void setDocument(const EditorDocument* document, const QString& projectRoot, TintColor tint);

    // The texts shown, left to right, and whether the unsaved dot is.
    QStringList shownTexts() const;
    PaneDot* unsavedDot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaneText* m_path;
    PaneDot* m_dot;
    PaneText* m_selection;
    PaneText* m_caret;
    PaneText* m_indent;
    PaneText* m_language;
    TintColor m_tint = TintColor::blue;
};

} // namespace mirovanti
