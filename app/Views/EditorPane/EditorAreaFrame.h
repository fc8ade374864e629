#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace mirovanti {

class CodeEditorHost;
class ConflictBanner;
class EditorAreaOutline;
class EditorDocument;

// The editor area: one of the placeholders or the text, clipped to rounded
// corners, below the conflict banner's own row while there is one.
class EditorAreaFrame : public QWidget {
    Q_OBJECT
public:
    explicit EditorAreaFrame(QWidget* parent);

    CodeEditorHost* host() const { return m_host; }
    QWidget* shown() const { return m_shown; }
    ConflictBanner* banner() const;

    // What a document's state asks for: without one, the view `makeEmpty`
    // makes (kept while it stays empty); an unreadable file's view (with
    // "Reveal in File Manager" when `revealable`); else its text, under the
    // conflict banner while the file changed on disk under edits.
    void showDocument(EditorDocument* document, const QString& appearanceToken, bool revealable,
                      const std::function<QWidget*()>& makeEmpty);

    void display(QWidget* view);
    // The keyboard into the document's text, when it is the text shown.
    void focusText(EditorDocument* document);
    void setBanner(ConflictBanner* banner);

    // For drivers from outside the program: "<key>" is "No file open" or the document's path under
    // `root` with its saved state, "<key>Text" its first 200 characters, "place.<key>Text" where it is.
    void noteShown(const QString& key, const EditorDocument* document, const QString& root);

    // Room for a line of code and the banner's buttons: a layout never squeezes the text below it.
    static constexpr int leastWidth = 240;
    QSize minimumSizeHint() const override { return {leastWidth, 120}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBanner();

    CodeEditorHost* m_host;
    EditorAreaOutline* m_outline;
    QPointer<QWidget> m_shown;
    QPointer<QWidget> m_empty;
    QPointer<ConflictBanner> m_banner;
    QPointer<EditorDocument> m_bannerDocument;
};

} // namespace mirovanti
