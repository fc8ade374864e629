#include "app/OffscreenWeb/OffscreenWebPage.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace mirovanti {

namespace {

// The only object the page can reach over the channel.
class OffscreenWebMessages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void post(const QString& json)
    {
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        if (document.isObject())
            Q_EMIT posted(document.object());
    }
Q_SIGNALS:
    void posted(const QJsonObject& message);
};

// Stays on the document it was given: links, forms, history and reloads are refused.
class OffscreenWebEnginePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool isMainFrame) override
    {
        return !isMainFrame || type == NavigationTypeTyped || type == NavigationTypeOther;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

QString offscreenChannelShim()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QString::fromUtf8(library.readAll()) + QStringLiteral(R"(
(() => {
  const queue = [];
  let target = null;
  const send = (text) => (target ? target.post(text) : queue.push(text));
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  window.webkit.messageHandlers.artboard = { postMessage: (message) => send(JSON.stringify(message)) };
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.artboard;
    queue.splice(0).forEach((text) => target.post(text));
  });
})();
)");
}

} // namespace

OffscreenWebPage::OffscreenWebPage(QWebEngineProfile* profile, int width, int height, QObject* parent)
    : QObject(parent)
    , m_window(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus))
{
    m_window->setAttribute(Qt::WA_DontShowOnScreen);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setGeometry(-10000, -10000, width, height);

    auto* page = new OffscreenWebEnginePage(profile, m_window.get());
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    auto* messages = new OffscreenWebMessages(this);
    connect(messages, &OffscreenWebMessages::posted, this, &OffscreenWebPage::messagePosted);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("artboard"), messages);
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);

    QWebEngineScript shim;
    shim.setName(QStringLiteral("artboard-channel"));
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(offscreenChannelShim());
    page->scripts().insert(shim);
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

void OffscreenWebPage::runJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    page()->runJavaScript(script, [guard = QPointer<OffscreenWebPage>(this), done = std::move(done)](const QVariant& value) {
        if (guard)
            done(value);
    });
}

QImage OffscreenWebPage::grab() const
{
    return m_view->grab().toImage();
}

} // namespace mirovanti

#include "OffscreenWebPage.moc"
