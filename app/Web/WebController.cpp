#include "app/Web/WebController.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace mirovanti {

// Turns the engine's requests for new windows into the controller's requests.
// The engine names the address only after it gave the new page: a link for a
// new tab or a refused pop-up goes to a short-lived page whose first address
// is handed on.
class WebController::Page : public QWebEnginePage {
public:
    Page(WebController& owner, QWebEngineProfile* profile)
        : QWebEnginePage(profile, owner.m_webView.get())
        , m_owner(owner)
    {
    }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override
    {
        if (type != WebBrowserBackgroundTab && m_owner.onRequestPopup)
            if (WebController* popup = m_owner.onRequestPopup())
                return popup->webView()->page();
        auto* relay = new QWebEnginePage(profile(), this);
        connect(relay, &QWebEnginePage::urlChanged, this, [this, relay, type](const QUrl& url) {
            if (url.isEmpty())
                return;
            relay->disconnect(this);
            relay->deleteLater();
            if (type == WebBrowserBackgroundTab && m_owner.onRequestNewTab)
                m_owner.onRequestNewTab(url);
            else
                setUrl(url);
        });
        return relay;
    }

private:
    WebController& m_owner;
};

WebController::WebController(const QUuid& sessionID, const QString& address, QWebEngineProfile* profile, bool load,
                             QObject* parent)
    : QObject(parent)
    , m_sessionID(sessionID)
    , m_profile(profile)
    , m_webView(std::make_unique<QWebEngineView>())
    , m_address(address)
{
    m_webView->setPage(new Page(*this, profile));
    QWebEnginePage* page = m_webView->page();
    connect(page, &QWebEnginePage::urlChanged, this, &WebController::commitAddress);
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (onClose)
                onClose();
        });
    });
    if (load)
        m_webView->setUrl(QUrl::fromUserInput(address));
}

WebController::~WebController() = default;

void WebController::commitAddress(const QUrl& url)
{
    if (url.isEmpty())
        return;
    m_address = url.toString();
    if (onAddressCommitted)
        onAddressCommitted(m_address);
}

const QString& WebController::pauseMediaScript()
{
    // Media in frames of other origins is out of the page's reach.
    static const QString script = QStringLiteral(
        "document.querySelectorAll('video,audio').forEach(function (m) { try { m.pause(); } catch (e) {} });");
    return script;
}

void WebController::pauseMedia()
{
    m_webView->page()->runJavaScript(pauseMediaScript());
}

void WebController::reload()
{
    if (m_webView->url().isEmpty())
        m_webView->setUrl(QUrl::fromUserInput(m_address));
    else
        m_webView->reload();
}

void WebController::requestAddressFocus()
{
    ++m_focusAddressRequest;
    Q_EMIT focusAddressRequested();
}

} // namespace mirovanti
