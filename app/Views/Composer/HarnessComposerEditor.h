#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>

class QMimeData;

namespace mirovanti {

// The composer's text field. It grows with its text up to 180 points and
// then scrolls, sends on Return (Shift- and Control-Return insert a line
// break), walks the prompt history on Up and Down, and hands every piece of
// arriving text, every paste and every drop to the composer's input path.
class HarnessComposerEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumHeight = 180;

    explicit HarnessComposerEditor(QWidget* parent = nullptr);

    // The composer's input path; none until the composer gives them.
    std::function<std::optional<QString>(const QString&)> importText;
    std::function<bool(const QMimeData&)> pasteAttachments;
    std::function<bool(const QMimeData&)> acceptProviders;
    std::function<void()> submit;
    std::function<bool(bool older)> recall;

    void setMinimumEditorHeight(int height);
    // Mirrors a draft changed from outside: the undo history goes, and a long
    // draft without markers becomes a marker before it is ever laid out.
    void showDraft(const QString& draft, bool containsTextMarkers);
    // The height the text wants, within the editor's bounds.
    int preferredHeight() const;
    // Inserts arriving text (or its marker) at the cursor; false for no text.
    bool receiveText(const QMimeData& data);

Q_SIGNALS:
    void preferredHeightChanged(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHeight();

    int m_minimumHeight = 38;
    // A long draft waiting to become a marker on the next turn of the event loop.
    std::optional<QString> m_pendingImport;
    int m_lastHeight = -1;
};

// Whether data carries files or images rather than text.
bool carriesFilesOrImages(const QMimeData& data);

} // namespace mirovanti
