#include "app/Web/WebController.h"

#include "app/Models/AppSettings.h"
#include "app/Models/SearchEngine.h"
#include "app/Models/WebAddress.h"
#include "app/Models/WebPageRules.h"
#include "core/Foundation/Json.h"

#include <QAction>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>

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

WebController::WebController(const QUuid& sessionID, const QString& address, QWebEngineProfile* profile,
                             bool isPrivate, bool load, QObject* parent)
    : QObject(parent)
    , m_sessionID(sessionID)
    , m_profile(profile)
    , m_isPrivate(isPrivate)
    , m_webView(std::make_unique<QWebEngineView>())
    , m_address(address)
{
    // The one user agent of every tab; the profile's pages share it.
    if (const QString agent = WebPageRules::userAgent(); profile->httpUserAgent() != agent)
        profile->setHttpUserAgent(agent);
    m_webView->setPage(new Page(*this, profile));
    QWebEngineSettings* settings = m_webView->page()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setFontSize(QWebEngineSettings::MinimumLogicalFontSize, 1);
    m_webView->resize(800, 600);
    observe();
    updatePaneWidth(m_webView->width());
    if (load)
        this->load(address);
}

WebController::~WebController()
{
    // The page goes with the view, after this object stopped being a controller.
    m_webView->page()->disconnect(this);
}

namespace {

// The engine names a page without a title by its address, as it would show it.
bool isAddressAsTitle(const QString& title, const QUrl& url)
{
    if (url.isEmpty())
        return false;
    QString shown = url.toDisplayString();
    if (title == shown)
        return true;
    for (const char* scheme : {"http://", "https://"})
        if (shown.startsWith(QLatin1String(scheme))) {
            shown.remove(0, qsizetype(qstrlen(scheme)));
            break;
        }
    return title == shown || (shown.endsWith(QLatin1Char('/')) && title == shown.chopped(1));
}

} // namespace

template <typename T>
void WebController::publish(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void WebController::observe()
{
    QWebEnginePage* page = m_webView->page();
    connect(page, &QWebEnginePage::urlChanged, this, &WebController::commitAddress);
    connect(page, &QWebEnginePage::titleChanged, this, [this, page](const QString& title) {
        const QString trimmed = isAddressAsTitle(title, page->url()) ? QString() : title.trimmed();
        publish(m_pageTitle, trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
        publish(m_unreadCount, WebPageRules::unreadCount(trimmed));
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) { publish(m_progress, percent / 100.0); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            publish(m_loadError, std::optional<QString>());
            publish(m_isLoading, true);
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_lastRequestedURL = info.url();
            publish(m_loadError, std::optional(info.errorString()));
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            publish(m_loadError, std::optional<QString>());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
        publish(m_isLoading, false);
    });
    // The view's back and forward actions follow its history.
    QAction* back = page->action(QWebEnginePage::Back);
    QAction* forward = page->action(QWebEnginePage::Forward);
    connect(back, &QAction::changed, this, [this, back] { publish(m_canGoBack, back->isEnabled()); });
    connect(forward, &QAction::changed, this, [this, forward] { publish(m_canGoForward, forward->isEnabled()); });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (onClose)
                onClose();
        });
    });
}

void WebController::commitAddress(const QUrl& url)
{
    if (url.isEmpty())
        return;
    publish(m_address, url.toString(QUrl::FullyEncoded));
    if (onAddressCommitted)
        onAddressCommitted(m_address);
}

void WebController::load(const QString& text)
{
    const auto engine = enumFromString<SearchEngine>(AppSettings::shared().searchEngineName());
    const std::optional<QUrl> url = WebAddress::resolve(text, engine.value_or(SearchEngine::google));
    if (!url)
        return;
    m_httpFallback = WebAddress::httpFallback(text, *url);
    loadURL(*url);
}

void WebController::loadURL(const QUrl& url)
{
    m_lastRequestedURL = url;
    publish(m_loadError, std::optional<QString>());
    publish(m_address, url.toString(QUrl::FullyEncoded));
    if (onAddressCommitted)
        onAddressCommitted(m_address);
    apply();
    // Unlike load(), the view answers the new address at once.
    m_webView->setUrl(url);
}

void WebController::goBack()
{
    m_webView->back();
}

void WebController::goForward()
{
    m_webView->forward();
}

void WebController::reload()
{
    const bool failed = m_loadError || m_webView->url().isEmpty();
    publish(m_loadError, std::optional<QString>());
    if (!failed)
        m_webView->reload();
    else if (m_lastRequestedURL)
        loadURL(*m_lastRequestedURL);
    else
        // A page that loaded nothing yet (a pop-up's, say) loads the tab's address.
        load(m_address);
}

// ---- Layout and zoom -----------------------------------------------------------------

void WebController::apply()
{
    const double zoom = m_fitsDesktop ? WebPageRules::fitZoom(m_paneWidth, m_desktopWidth) : m_pageZoom;
    publish(m_pageZoom, zoom);
    if (const double shown = WebPageRules::engineZoom(zoom); !qFuzzyCompare(m_webView->zoomFactor(), shown))
        m_webView->setZoomFactor(shown);
}

void WebController::setFitsDesktop(bool on)
{
    publish(m_fitsDesktop, on);
}

void WebController::setPageZoom(double zoom)
{
    publish(m_pageZoom, zoom);
}

void WebController::setDesktopWidth(double width)
{
    publish(m_desktopWidth, width);
}

void WebController::zoom(double by)
{
    publish(m_fitsDesktop, false);
    publish(m_pageZoom, WebPageRules::steppedZoom(m_pageZoom, by));
    apply();
}

void WebController::updatePaneWidth(double width)
{
    if (width <= 0 || std::abs(width - m_paneWidth) <= 0.5)
        return;
    m_paneWidth = width;
    if (m_fitsDesktop)
        apply();
}

// ---- Find and scripts ----------------------------------------------------------------

void WebController::find(const QString& text, bool forward)
{
    if (text.isEmpty()) {
        publish(m_findMatched, std::optional<bool>());
        return;
    }
    const QPointer<WebController> self = this;
    m_webView->page()->findText(text, forward ? QWebEnginePage::FindFlags() : QWebEnginePage::FindBackward,
                                [self](const QWebEngineFindTextResult& result) {
                                    if (self)
                                        self->publish(self->m_findMatched, std::optional(result.numberOfMatches() > 0));
                                });
}

namespace {

// What a page whose policy forbids eval answers the wrapper below.
const QString evalRefusedMarker = QStringLiteral("\u0001eval refused");

// Evaluates the script as a program, so its completion value is the result,
// and writes that value as text inside the page, where an object's own key
// order is still known.
QString evaluationWrapper(const QString& script)
{
    const QString source = QString::fromStdString(Json(script.toStdString()).dump());
    return QStringLiteral(
               "(function () {"
               "  var value;"
               "  try { value = (0, eval)(%1); } catch (e) {"
               "    if (e instanceof EvalError && /unsafe-eval|Content Security Policy/.test(String(e.message))) return %2;"
               "    return 'error: ' + (e && e.message !== undefined ? e.message : String(e));"
               "  }"
               "  if (value === undefined || value === null) return '';"
               "  if (typeof value === 'string') return value;"
               "  if (typeof value === 'boolean') return value ? '1' : '0';"
               "  if (typeof value === 'number') return String(value);"
               "  try { var json = JSON.stringify(value); return json === undefined ? String(value) : json; }"
               "  catch (e) { return String(value); }"
               "})()")
        .arg(source, QString::fromStdString(Json(evalRefusedMarker.toStdString()).dump()));
}

// The same text made of the engine's own conversion, for pages that forbid
// eval: objects lose their key order, a thrown error its message.
QString evaluationText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return {};
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return QString::number(value.toDouble(), 'g', 17);
    default: break;
    }
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

} // namespace

void WebController::evaluateJS(const QString& script, std::function<void(const QString&)> done)
{
    QWebEnginePage* page = m_webView->page();
    const QPointer<QWebEnginePage> guarded = page;
    page->runJavaScript(evaluationWrapper(script), [guarded, script, done](const QVariant& result) {
        if (result.toString() != evalRefusedMarker || !guarded) {
            done(result.toString());
            return;
        }
        guarded->runJavaScript(script, [done](const QVariant& raw) { done(evaluationText(raw)); });
    });
}

// ---- Media and focus -----------------------------------------------------------------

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

void WebController::requestAddressFocus()
{
    ++m_focusAddressRequest;
    Q_EMIT changed();
    Q_EMIT focusAddressRequested();
}

} // namespace mirovanti
