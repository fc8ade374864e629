#include "app/OffscreenWeb/OffscreenWebPage.h"

#include "app/OffscreenWeb/ArtboardWebPage.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <cstring>
#include <limits>

namespace mirovanti {

namespace {

// The row grabDrawn has the page draw under itself: two colours side by side, which the
// page's own ground below its content, one colour wide, never shows. Each tile's differs
// from the one before, so that a frame still showing the tile before is passed over.
const QColor offscreenMarkLeft(255, 0, 255);

QColor offscreenMarkRight(int tile)
{
    return QColor(0, 255, tile % 256);
}

bool offscreenShowsMark(const QImage& picture, int tile)
{
    const int row = picture.height() - 1;
    return row >= 0 && picture.pixelColor(picture.width() / 4, row) == offscreenMarkLeft
        && picture.pixelColor(picture.width() * 3 / 4, row) == offscreenMarkRight(tile);
}

} // namespace

OffscreenWebPage::OffscreenWebPage(QWebEngineProfile* profile, int width, int height, QObject* parent)
    : QObject(parent)
    , m_window(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus))
{
    m_window->setAttribute(Qt::WA_DontShowOnScreen);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setGeometry(-10000, -10000, width, height);

    auto* page = new ArtboardWebPage(profile, m_window.get());
    connect(page, &ArtboardWebPage::messagePosted, this, &OffscreenWebPage::messagePosted);
    connect(page, &QWebEnginePage::loadFinished, this, &OffscreenWebPage::loadFinished);

    m_view = new QWebEngineView(m_window.get());
    m_view->setPage(page);
    m_view->setGeometry(0, 0, width, height);
}

OffscreenWebPage::~OffscreenWebPage()
{
    // The page goes before the view that shows it and the channel it talks to.
    QWebEnginePage* shown = page();
    m_view->setPage(nullptr);
    delete shown;
}

QWebEnginePage* OffscreenWebPage::page() const
{
    return m_view->page();
}

void OffscreenWebPage::setHtml(const QString& html, const QUrl& baseUrl)
{
    page()->setHtml(html, baseUrl);
    showAfterFirstDocument();
}

void OffscreenWebPage::load(const QUrl& url)
{
    page()->load(url);
    showAfterFirstDocument();
}

void OffscreenWebPage::showAfterFirstDocument()
{
    // Shown only once the page has its content: a hidden window shown before
    // the first load gets mapped on X11 when the content arrives.
    if (!m_window->isVisible()) {
        m_window->show();
        // Hidden pages are throttled unless told they are in use.
        page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
}

void OffscreenWebPage::resize(int width, int height)
{
    m_window->resize(width, height);
    m_view->setGeometry(0, 0, width, height);
}

void OffscreenWebPage::runJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    page()->runJavaScript(script, [guard = QPointer<OffscreenWebPage>(this), done = std::move(done)](const QVariant& value) {
        if (guard)
            done(value);
    });
}

int OffscreenWebPage::framebufferLimit()
{
    // With OpenGL the view draws into a texture, as large as the driver allows; the other ways draw into memory.
    static const int limit = [] {
        constexpr int unbounded = std::numeric_limits<int>::max();
        if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
            return unbounded;
        QOpenGLContext context;
        if (!context.create())
            return unbounded;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return unbounded;
        GLint size = 0;
        context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        context.doneCurrent();
        return size > 1 ? static_cast<int>(size) : unbounded;
    }();
    return limit;
}

void OffscreenWebPage::grabDrawn(std::function<void(const QImage&)> done)
{
    if (!m_view->findChild<QQuickWidget*>()) {
        done(grab());
        return;
    }
    const int rows = m_view->height();
    const int held = static_cast<int>(framebufferLimit() / std::max(1.0, m_view->devicePixelRatioF())) - 1;
    const int tileRows = std::max(1, std::min(rows, held));
    resize(m_view->width(), tileRows + 1);
    grabTile(0, rows, tileRows, rows > tileRows ? std::make_shared<QImage>() : nullptr, std::move(done));
}

void OffscreenWebPage::grabTile(int tile, int rows, int tileRows, std::shared_ptr<QImage> whole,
                                std::function<void(const QImage&)> done)
{
    auto* scene = m_view->findChild<QQuickWidget*>();
    // The last tile ends with the page, over part of the one before.
    const int offset = std::min(tile * tileRows, rows - tileRows);
    // Each frame the view draws is looked at once it is drawn, outside its drawing; the
    // look's own drawing brings no new frame.
    connect(scene->quickWindow(), &QQuickWindow::afterRendering, this, [=, this] {
        if (m_looking || m_lookDue)
            return;
        m_lookDue = true;
        QMetaObject::invokeMethod(this, [=, this] {
            m_lookDue = false;
            m_looking = true;
            QImage picture = scene->grabFramebuffer();
            m_looking = false;
            if (!offscreenShowsMark(picture, tile))
                return;
            disconnect(scene->quickWindow(), &QQuickWindow::afterRendering, this, nullptr);
            // At the screen's scale, which with OpenGL the picture does not say: a shot read it as one
            // pixel a point, the page's top half.
            const qreal ratio = static_cast<qreal>(picture.width()) / m_view->width();
            picture.setDevicePixelRatio(ratio);
            const QImage drawn = picture.copy(0, 0, picture.width(), qRound(tileRows * ratio));
            if (!whole) {
                done(drawn);
                return;
            }
            if (whole->isNull()) {
                *whole = QImage(drawn.width(), qRound(rows * ratio), drawn.format());
                whole->setDevicePixelRatio(ratio);
            }
            const int top = qRound(offset * ratio);
            const qsizetype bytes = std::min(whole->bytesPerLine(), drawn.bytesPerLine());
            for (int row = 0; row < drawn.height() && top + row < whole->height(); ++row)
                std::memcpy(whole->scanLine(top + row), drawn.constScanLine(row), bytes);
            if (offset + tileRows < rows)
                grabTile(tile + 1, rows, tileRows, whole, done);
            else
                done(*whole);
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    // A page taller than one tile is moved up under the view, its fixed parts with it, and shows no scroll bar;
    // its mark moves with it, under the tile, so that a frame showing the mark shows the page moved (a mark
    // outside the page came out in frames with the page not yet moved), and the mark before goes.
    const QString markScript = whole
        ? QStringLiteral("var html = document.documentElement, body = document.body;"
                         " html.style.setProperty(\"overflow\", \"hidden\", \"important\");"
                         " body.style.setProperty(\"transform\", \"translateY(-%1px)\", \"important\");"
                         " body.querySelectorAll(\"[data-offscreen-mark]\").forEach(function (old) { old.remove(); });"
                         " var place = \"position:absolute;top:\" + (%2 - body.getBoundingClientRect().top - body.clientTop)"
                         " + \"px;\", parent = body;")
              .arg(offset)
              .arg(tileRows)
        : QStringLiteral("var place = \"position:fixed;bottom:0;\", parent = document.documentElement;");
    runJavaScript(QStringLiteral("requestAnimationFrame(function () { requestAnimationFrame(function () { %1"
                                 " [[\"left\", \"%2\"], [\"right\", \"%3\"]].forEach(function (half) {"
                                 " var mark = document.createElement(\"div\");"
                                 " mark.setAttribute(\"data-offscreen-mark\", \"\");"
                                 " mark.style.cssText = place + \"width:50%;height:1px;z-index:2147483647;"
                                 "pointer-events:none;\" + half[0] + \":0;background:\" + half[1];"
                                 " parent.appendChild(mark); });"
                                 " }); }); null")
                      .arg(markScript, offscreenMarkLeft.name(), offscreenMarkRight(tile).name()),
                  [](const QVariant&) { });
}

QImage OffscreenWebPage::grab() const
{
    // The view draws through a Qt Quick widget that renders a frame the page
    // has drawn only a little later: it renders now, with the page's latest.
    if (auto* scene = m_view->findChild<QQuickWidget*>())
        return scene->grabFramebuffer();
    return m_view->grab().toImage();
}

} // namespace mirovanti
