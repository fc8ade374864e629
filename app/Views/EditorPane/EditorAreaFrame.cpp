/*
 * Fills the editor area with one of three views: the empty state, an unreadable-file view or the
 * lasting CodeEditorHost. showDocument() chooses and may be called repeatedly with the same state,
 * display() swaps the views, and setBanner() adds or removes the conflict banner. Both end in
 * placeBanner(), which divides the height between banner and view. The outline stays above the
 * view and the banner above the outline.
 */
#include "app/Views/EditorPane/EditorAreaFrame.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "app/Views/EditorPane/EditorPlaceholders.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

constexpr qreal editorAreaRadius = 10;

} // namespace

// The fine edge drawn over whatever the editor area shows.
class EditorAreaOutline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the half-pixel inset puts the line exactly on
        // the outermost pixels instead of cutting it in half at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), editorAreaRadius, editorAreaRadius);
    }
};

ConflictBanner* EditorAreaFrame::banner() const
{
    return m_banner;
}

EditorAreaFrame::EditorAreaFrame(QWidget* parent)
    : QWidget(parent)
    , m_host(new CodeEditorHost(this))
    , m_outline(new EditorAreaOutline(this))
{
    // The outline covers the whole area and would otherwise catch the clicks meant for the text.
    m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_host->hide();
}

void EditorAreaFrame::showDocument(EditorDocument* document, const QString& appearanceToken, bool revealable,
                                   const std::function<QWidget*()>& makeEmpty)
{
    if (!document) {
        // An empty state already on screen is kept; one that was replaced is gone, so a new one is
        // made.
        if (!m_empty || m_shown != m_empty) {
            m_empty = makeEmpty();
            display(m_empty);
        }
        setBanner(nullptr);
        return;
    }
    if (const auto& error = document->loadError()) {
        auto* shown = qobject_cast<UnreadableFileView*>(m_shown);
        const QString& path = document->path();
        // "/src/a.cpp" gives "a.cpp"; without a slash lastIndexOf() returns -1 and the whole path
        // is the name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Rebuilt only when the name or the reason differs, so a refresh does not replace a view
        // in use.
        if (!shown || shown->shownTexts() != QStringList {name, *error}) {
            std::function<void()> reveal;
            // Captures its own copy of the path, so the action does not depend on the document
            // staying alive.
            if (revealable)
                reveal = [path] { AppActions::revealInFileManager(path); };
            display(new UnreadableFileView(name, *error, reveal));
        }
        setBanner(nullptr);
        return;
    }
    m_host->showDocument(*document, appearanceToken);
    display(m_host);
    if (!document->conflictsWithDisk()) {
        setBanner(nullptr);
    } else if (!m_banner || m_bannerDocument != document) {
        m_bannerDocument = document;
        QPointer<EditorDocument> conflicted(document);
        setBanner(new ConflictBanner(
            [conflicted] {
                if (conflicted)
                    conflicted->reloadFromDisk();
            },
            [conflicted] {
                if (conflicted)
                    conflicted->dismissConflict();
            }));
    }
}

void EditorAreaFrame::display(QWidget* view)
{
    if (m_shown == view)
        return;
    QWidget* old = m_shown;
    m_shown = view;
    // The host is reused for each document and only hidden; the other views are made for one use.
    if (old && old != m_host) {
        old->hide();
        old->deleteLater(); // a click inside it may be what replaced it
    } else if (old) {
        old->hide();
    }
    if (view) {
        view->setParent(this);
        // Geometry comes before show(), so the view does not appear first at its old size.
        placeBanner();
        view->show();
    }
    m_outline->raise();
    if (m_banner)
        m_banner->raise();
}

void EditorAreaFrame::focusText(EditorDocument* document)
{
    // The empty state and the unreadable-file view have no text to focus.
    if (!document || m_shown != m_host || !m_host->isVisible())
        return;
    if (CodeTextView* text = document->textView(); text && text->isVisible())
        text->setFocus(Qt::OtherFocusReason);
}

void EditorAreaFrame::setBanner(ConflictBanner* banner)
{
    if (m_banner == banner)
        return;
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
    }
    // Set before placeBanner() below, which reads it. That call is needed for null as well, to
    // give the view its full height back.
    m_banner = banner;
    // For drivers from outside the program.
    Diagnostics::note(QStringLiteral("editorConflict"), banner ? QStringLiteral("shown") : QStringLiteral("none"));
    if (banner) {
        banner->setParent(this);
        banner->show();
        banner->raise();
    }
    placeBanner();
}

void EditorAreaFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_outline->setGeometry(rect());
    placeBanner();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), editorAreaRadius, editorAreaRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

// The banner takes its own row at the top and the text starts below it, so
// it never hides a line.
void EditorAreaFrame::placeBanner()
{
    int top = 0;
    if (m_banner) {
        constexpr int margin = 8;
        const int bannerWidth = std::max(0, width() - 2 * margin);
        const int bannerHeight = m_banner->heightForWidth(bannerWidth);
        m_banner->setGeometry(margin, margin, bannerWidth, bannerHeight);
        // With a width of 400 and a banner 30 high, the banner is 384 wide at (8, 8) and the view
        // starts at 8 + 30 + 4 = 42.
        top = margin + bannerHeight + margin / 2;
    }
    if (m_shown)
        m_shown->setGeometry(rect().adjusted(0, top, 0, 0));
}

void EditorAreaFrame::noteShown(const QString& key, const EditorDocument* document, const QString& root)
{
    if (!document) {
        Diagnostics::note(key, QStringLiteral("No file open"));
        return;
    }
    Diagnostics::notePlace(QStringLiteral("place.") + key + QStringLiteral("Text"), *this);
    Diagnostics::note(key, editorRelativePath(document->path(), root)
                               + (document->isDirty() ? QStringLiteral(" · unsaved") : QStringLiteral(" · saved")));
    // Cut to 200 characters before line breaks are escaped, so the note can be longer: each break
    // becomes two characters and the note stays on one line.
    QString text = document->text().left(200);
    Diagnostics::note(key + QStringLiteral("Text"), text.replace(QLatin1Char('\n'), QStringLiteral("\\n")));
}

} // namespace mirovanti
