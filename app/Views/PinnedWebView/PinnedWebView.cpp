/*
 * Shows one web app's page under a bar with a reload button, or a spinner while the registry has
 * no controller for the app. The first showEvent asks the pinned sections for the controller, and
 * the registry's changed signal leads to refreshContent, which binds to the controller, embeds its
 * web view and picks which of the two stacked widgets shows. From then on the controller's own
 * changed signal updates the loading chip, the failure view and the diagnostic notes. The
 * controller is held by a QPointer, since this view doesn't own it.
 */
#include "app/Views/PinnedWebView/PinnedWebView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/ErrorOverlay.h"
#include "app/Views/SectionTile/SectionTile.h"
#include "app/Web/AppIcons.h"
#include "app/Web/PageDrawn.h"
#include "app/Web/PinnedSections.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/Spinner.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace mirovanti {

namespace {

constexpr qreal pinnedPageRadius = 10;
constexpr qreal pinnedEdgeOpacity = 0.09;
constexpr double pinnedChipHiddenFrom = 0.9;

// The app's name on one line: elided to the room it gets, the whole name then in its tooltip.
class PinnedNameLabel : public QLabel {
public:
    PinnedNameLabel(const QString& name, QWidget* parent)
        : QLabel(parent)
        , m_name(name)
    {
        setFont(systemFont(13, QFont::DemiBold));
        setTextFormat(Qt::PlainText);
        // An ignored width lets the bar shrink the label below the whole name's width; otherwise a
        // long name would set the least width of the bar.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(name);
    }

    // Measured from the whole name, not from the elided text now set, so that eliding once doesn't
    // lower the width the label asks for.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_name), QLabel::sizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from the stored name each time, so letters come back when the label grows again.
        const QString shown = fontMetrics().elidedText(m_name, Qt::ElideRight, width());
        setText(shown);
        setToolTip(shown == m_name ? QString() : m_name);
    }

private:
    QString m_name;
};

// The small chip over a loading page: a spinner on a disc of the surface colour.
class PinnedLoadingChip : public QWidget {
public:
    explicit PinnedLoadingChip(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->addWidget(new Spinner(14, this));
        // The spinner's 14 and a margin of 10 on both sides make 34.
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(appSurface(colorScheme(palette())));
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), pinnedEdgeOpacity), 1));
        // Half a pixel in from the edge, the line of width 1 falls wholly inside the widget
        // instead of being cut off at its border.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Rounds the page's corners: the surface outside a rounded rectangle and a
// fine edge inside it, letting every click through to the page.
class PinnedPageCorners : public QWidget {
public:
    explicit PinnedPageCorners(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath page;
        page.addRoundedRect(QRectF(rect()), pinnedPageRadius, pinnedPageRadius);
        // The subtraction leaves just the four corner pieces to fill, so the middle stays
        // unpainted and the page below shows through.
        painter.fillPath(outside.subtracted(page), appSurface(colorScheme(palette())));
        painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), pinnedEdgeOpacity), 1));
        // The edge lies half a pixel inside the page's outline, so its radius is smaller by the
        // same half, 9.5 for 10, and the two curves run in parallel.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pinnedPageRadius - 0.5,
            pinnedPageRadius - 0.5);
    }
};

// The page set in from the edges, its corners drawn over it and the
// loading chip floating over its middle.
class PinnedPageFrame : public QWidget {
public:
    explicit PinnedPageFrame(QWidget* parent)
        : QWidget(parent)
        , surface(new WebContainerView(this))
        , corners(new PinnedPageCorners(this))
        , chip(new PinnedLoadingChip(this))
    {
        // Hidden explicitly, because showsLoadingChip goes by isHidden, which would otherwise be
        // false before the first refreshChip.
        chip->hide();
    }

    WebContainerView* surface;
    PinnedPageCorners* corners;
    PinnedLoadingChip* chip;
    // In place of the engine's own error page, which offers only a reload of the failure.
    QPointer<QWidget> failure;

    // Called on a resize and also from refreshFailure, because a failure view made after the last
    // resize would have no place yet.
    void placeFailure()
    {
        if (!failure)
            return;
        failure->setGeometry(rect().adjusted(10, 8, -10, -10));
        // The order matters: the failure view must cover the page, and the corners must then cover
        // the failure view, so that it looks rounded too.
        failure->raise();
        corners->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // A frame of 400 by 300 gives a page of 380 by 282 at (10, 8). placeFailure uses the same
        // insets, and the two must stay equal for the failure view to cover the page exactly.
        const QRect page = rect().adjusted(10, 8, -10, -10);
        surface->setGeometry(page);
        corners->setGeometry(page);
        corners->raise();
        placeFailure();
        chip->move(page.center() - QPoint(chip->width() / 2, chip->height() / 2));
        chip->raise();
    }
};

} // namespace

PinnedWebView::PinnedWebView(WebApp app, WebRegistry& registry, AppIcons& icons, PinnedSections& sections,
    QWidget* parent)
    : QWidget(parent)
    , m_app(std::move(app))
    , m_registry(registry)
    , m_sections(sections)
    , m_drawn(new PageDrawn([this] { notePage(); }, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(38);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(13, 8, 8, 8);
    row->setSpacing(7);
    row->addWidget(new SectionTile(AppSection::webApp(m_app.id), 18, WebAppStore::shared(), icons, bar));
    m_name = new PinnedNameLabel(m_app.name, bar);
    row->addWidget(m_name, 1);
    m_reload = new SymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"), 26, 14, bar);
    row->addWidget(m_reload);
    column->addWidget(bar);

    auto* area = new QWidget(this);
    m_content = new QStackedLayout(area);
    auto* waiting = new QWidget(area);
    auto* centred = new QVBoxLayout(waiting);
    // refreshContent reaches the waiting widget as this spinner's parent, so the spinner must
    // remain its direct child.
    m_spinner = new Spinner(24, waiting);
    centred->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_content->addWidget(waiting);
    auto* frame = new PinnedPageFrame(area);
    m_frame = frame;
    m_surface = frame->surface;
    m_chip = frame->chip;
    m_content->addWidget(frame);
    column->addWidget(area, 1);

    // Looks the controller up at the click, as it may not exist yet or may have been replaced;
    // without one the click does nothing.
    connect(m_reload, &SymbolButton::clicked, this, [this] {
        if (WebController* page = m_registry.existingController(m_app.id))
            page->reload();
    });
    connect(&m_registry, &WebRegistry::changed, this, &PinnedWebView::refreshContent);
    // Comes last, since it uses the stack, the frame, the surface and the chip made above. It also
    // picks up a page that was already loaded before this view was made.
    refreshContent();
}

bool PinnedWebView::showsPage() const
{
    return m_content->currentWidget() == m_frame;
}

bool PinnedWebView::showsLoadingChip() const
{
    // Asks isHidden rather than isVisible, so the answer also holds while the window itself isn't
    // on screen.
    return showsPage() && !m_chip->isHidden();
}

void PinnedWebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Diagnostics::noteControl(QStringLiteral("control.pinnedReload"), m_reload);
    // notePage writes nothing while the view is hidden, so the notes are brought up to date here.
    notePage();
    if (m_asked)
        return;
    // Set before the timer fires, so that a second show in between doesn't queue a second request.
    // The timer is bound to this view and is dropped if the view goes first.
    m_asked = true;
    // Asked once the window is up and the launch is through, as a task would run.
    QTimer::singleShot(0, this, [this] { m_sections.controller(m_app.id); });
}

void PinnedWebView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void PinnedWebView::refreshContent()
{
    WebController* page = m_registry.existingController(m_app.id);
    // The registry's signal names no app, so this runs for changes elsewhere too; the binding
    // below is redone only when this app's controller is another one.
    if (page != m_controller) {
        // Without this, a replaced controller that lives on would keep triggering refreshes here.
        if (m_controller)
            disconnect(m_controller, nullptr, this, nullptr);
        m_controller = page;
        if (page) {
            connect(page, &WebController::changed, this, [this] {
                // Only the step from idle to loading counts as a new load. For signals with
                // isLoading false, true, true, false, loadBegan is called once.
                if (m_controller->isLoading() && !m_wasLoading)
                    m_drawn->loadBegan();
                m_wasLoading = m_controller->isLoading();
                refreshChip();
                refreshFailure();
                notePage();
            });
            m_surface->embed(page->webView());
            // The load may have begun before the connection above was made, so it is announced
            // here, and m_wasLoading is set to match so that the next signal of the same load
            // doesn't announce it again.
            m_drawn->loadBegan();
            m_wasLoading = page->isLoading();
        }
        m_drawn->watch(page ? page->webView() : nullptr);
    }
    m_content->setCurrentWidget(page ? m_frame : m_spinner->parentWidget());
    refreshChip();
    refreshFailure();
    notePage();
}

QWidget* PinnedWebView::failedPage() const
{
    // m_frame is the PinnedPageFrame made in the constructor, a type known only in here, hence the
    // cast. The QPointer gives null once the view is gone.
    return static_cast<PinnedPageFrame*>(m_frame)->failure;
}

void PinnedWebView::refreshFailure()
{
    const std::optional<QString> error = m_controller ? m_controller->loadError() : std::nullopt;
    // The controller signals many changes during a load; leaving early on an equal error keeps the
    // failure view, and the button being pressed on it, from being rebuilt.
    if (error == m_shownError)
        return;
    m_shownError = error;
    auto* frame = static_cast<PinnedPageFrame*>(m_frame);
    // Retry's own click may be what cleared the error: it goes once the click is over.
    if (QWidget* shown = frame->failure) {
        shown->hide();
        shown->deleteLater();
        // The deletion is still to come, so the pointer is cleared now; failedPage and
        // placeFailure then no longer see the outgoing view.
        frame->failure = nullptr;
    }
    if (!error)
        return;
    // The first callback reloads the page where it failed, the second loads the app's own address.
    // Both look at m_controller when they run, as the controller may be gone by then.
    frame->failure = new ErrorOverlay(
        *error, m_controller->address(),
        [this] {
            if (m_controller)
                m_controller->reload();
        },
        frame,
        [this] {
            if (m_controller)
                m_controller->load(m_app.address);
        });
    frame->failure->show();
    frame->placeFailure();
}

bool PinnedWebView::loadingChipShown(bool isLoading, double progress)
{
    // The bound itself is excluded: at 0.89 the chip shows, at 0.9 it is hidden even though the
    // page is still loading.
    return isLoading && progress < pinnedChipHiddenFrom;
}

void PinnedWebView::refreshChip()
{
    m_chip->setVisible(m_controller && loadingChipShown(m_controller->isLoading(), m_controller->progress()));
}

// What a driver from outside reads: the app, then its page's title or that it
// waits; and the app again once its page has loaded and drawn.
void PinnedWebView::notePage() const
{
    // The notes have fixed names, so a hidden view must not write over what the visible one noted.
    if (!isVisible())
        return;
    const QString page = m_controller ? m_controller->pageTitle().value_or(QStringLiteral("untitled"))
                                      : QStringLiteral("waiting");
    Diagnostics::note(QStringLiteral("pinnedApp"), m_app.name + QStringLiteral(" | ") + page);
    const bool drawn = m_controller && !m_controller->isLoading() && m_drawn->drawn();
    Diagnostics::note(QStringLiteral("pinnedApp.drawn"), drawn ? m_app.name : QString());
    // The page's rectangle in the window, for a driver that compares what it shows.
    const QPoint at = m_surface->mapTo(window(), QPoint(0, 0));
    // Left, top, width and height. If the view fills the window, the bar's 38 and the inset of 8
    // put the top at 46, as in "10,46,380,282".
    Diagnostics::note(QStringLiteral("area.pinnedPage"),
        QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(m_surface->width()).arg(m_surface->height()));
}

} // namespace mirovanti
