#include "app/OffscreenWeb/OffscreenWebPage.h"

#include "app/OffscreenWeb/ArtboardWebPage.h"

#include <QImage>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace mirovanti {

namespace {

// The row grabDrawn has the page draw under itself: two colours side by side, which the
// page's own ground below its content, one colour wide, never shows.
const QColor offscreenMarkLeft(255, 0, 255);
const QColor offscreenMarkRight(0, 255, 0);

bool offscreenShowsMark(const QImage& picture)
{
    const int row = picture.height() - 1;
    return row >= 0 && picture.pixelColor(picture.width() / 4, row) == offscreenMarkLeft
        && picture.pixelColor(picture.width() * 3 / 4, row) == offscreenMarkRight;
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

void OffscreenWebPage::grabDrawn(std::function<void(const QImage&)> done)
{
    auto* scene = m_view->findChild<QQuickWidget*>();
    if (!scene) {
        done(grab());
        return;
    }
    const int rows = m_view->height();
    resize(m_view->width(), rows + 1);
    // Each frame the view draws is looked at once it is drawn, outside its drawing; the
    // look's own drawing brings no new frame.
    connect(scene->quickWindow(), &QQuickWindow::afterRendering, this, [this, scene, rows, done] {
        if (m_looking || m_lookDue)
            return;
        m_lookDue = true;
        QMetaObject::invokeMethod(this, [this, scene, rows, done] {
            m_lookDue = false;
            m_looking = true;
            const QImage picture = scene->grabFramebuffer();
            m_looking = false;
            if (!offscreenShowsMark(picture))
                return;
            disconnect(scene->quickWindow(), &QQuickWindow::afterRendering, this, nullptr);
            done(picture.copy(0, 0, picture.width(), qRound(rows * picture.devicePixelRatio())));
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    runJavaScript(QStringLiteral("requestAnimationFrame(function () { requestAnimationFrame(function () {"
                                 " [[\"left\", \"%1\"], [\"right\", \"%2\"]].forEach(function (half) {"
                                 " var mark = document.createElement(\"div\");"
                                 " mark.style.cssText = \"position:fixed;bottom:0;width:50%;height:1px;z-index:2147483647;"
                                 "pointer-events:none;\" + half[0] + \":0;background:\" + half[1];"
                                 " document.documentElement.appendChild(mark); });"
                                 " }); }); null")
                      .arg(offscreenMarkLeft.name(), offscreenMarkRight.name()),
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
