#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace mirovanti {

class EditorDocument;

// Shows one view filling it, on the editor's background with rounded
// corners. The view is moved in, never copied: a document's surface keeps its
// caret, selection and scroll wherever it is shown.
class EditorContainerView : public QWidget {
    Q_OBJECT
public:
    explicit EditorContainerView(QWidget* parent = nullptr);
    // Gives the shown view back: it belongs to its document.
    ~EditorContainerView() override;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // Shows the view in place of the one shown; nothing for the same view.
    void embed(QWidget* view);
    QWidget* hosted() const { return m_hosted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor m_backgroundColor;
    QPointer<QWidget> m_hosted;
};

// The editor host of a pane: shows a document's surface on the terminal
// background. `appearanceToken` changes whenever an appearance setting does.
class CodeEditorHost : public EditorContainerView {
    Q_OBJECT
public:
    explicit CodeEditorHost(QWidget* parent = nullptr);

    void showDocument(EditorDocument& document, const QString& appearanceToken);
    const QString& appearanceToken() const { return m_appearanceToken; }

private:
    QString m_appearanceToken;
};

} // namespace mirovanti
