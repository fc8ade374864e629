#include "app/Web/WebController.h"

#include "app/Models/AppSettings.h"
#include "app/Models/SearchEngine.h"
#include "app/Models/WebAddress.h"
#include "app/Models/WebPageRules.h"
#include "app/Web/WebLoadFailure.h"
#include "app/Web/WebPageDialog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Web/BrowserStore.h"
#include "core/Web/DownloadDestination.h"
#include "core/Web/DownloadsStore.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineScript>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>
#include <cmath>

namespace mirovanti {

// The engine names the address of a new window only in the first navigation
// of the page it was given: this page hands that address on and refuses the
// navigation, so nothing is fetched for it.
namespace {

// A callback may replace itself while it runs (its browser wires the tab
// anew, or closes it): what the callback keeps lives until it returns.
template <typename Callback, typename... Arguments>
auto callKept(const Callback& callback, Arguments&&... arguments)
{
    const Callback kept = callback;
    return kept(std::forward<Arguments>(arguments)...);
}

class WindowRequestPage : public QWebEnginePage {
public:
    WindowRequestPage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QUrl&)> handOn)
        : QWebEnginePage(profile, parent)
        , m_handOn(std::move(handOn))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || url.isEmpty() || !m_handOn)
            return false;
        // Handed on once the engine is done with this request.
        QTimer::singleShot(0, parent(), [handOn = std::exchange(m_handOn, nullptr), url] { handOn(url); });
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl&)> m_handOn;
};

} // namespace

// Turns the engine's requests for new windows into the controller's requests.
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
            if (WebController* popup = callKept(m_owner.onRequestPopup))
                return popup->webView()->page();
        return new WindowRequestPage(profile(), this, [this, type](const QUrl& url) {
            if (type == WebBrowserBackgroundTab && m_owner.onRequestNewTab)
                callKept(m_owner.onRequestNewTab, url);
            else
                setUrl(url);
        });
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            m_owner.mainFrameRequested(url);
        return true;
    }

    // Script dialogs show only in a visible window; elsewhere they are
    // answered at once, so the page never waits.
    void javaScriptAlert(const QUrl& origin, const QString& message) override
    {
        if (QWidget* window = m_owner.dialogWindow())
            WebPageDialog::ask(window, WebPageDialog::Kind::alert, origin.host(), message);
    }

    bool javaScriptConfirm(const QUrl& origin, const QString& message) override
    {
        QWidget* window = m_owner.dialogWindow();
        return window && WebPageDialog::ask(window, WebPageDialog::Kind::confirm, origin.host(), message);
    }

    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultText,
                          QString* result) override
    {
        QWidget* window = m_owner.dialogWindow();
        const std::optional<QString> answer =
            window ? WebPageDialog::ask(window, WebPageDialog::Kind::prompt, origin.host(), message, defaultText)
                   : std::nullopt;
        if (answer && result)
            *result = *answer;
        return answer.has_value();
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&) override
    {
        QWidget* window = m_owner.dialogWindow();
        if (!window)
            return {};
        QFileDialog chooser(window);
        chooser.setWindowModality(Qt::WindowModal);
        switch (mode) {
        case FileSelectOpenMultiple: chooser.setFileMode(QFileDialog::ExistingFiles); break;
        case FileSelectUploadFolder: chooser.setFileMode(QFileDialog::Directory); break;
        case FileSelectSave:
            chooser.setFileMode(QFileDialog::AnyFile);
            chooser.setAcceptMode(QFileDialog::AcceptSave);
            break;
        case FileSelectOpen: chooser.setFileMode(QFileDialog::ExistingFile); break;
        }
        return chooser.exec() == QDialog::Accepted ? chooser.selectedFiles() : QStringList();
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
    m_contentRecovery.setSingleShot(true);
    connect(&m_contentRecovery, &QTimer::timeout, this, [this] {
        Q_EMIT changed();
        reloadTerminatedContent(m_recoveryURL);
    });
    // Downloads of every page on the profile are announced there; each tab takes its own.
    connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* request) {
        if (request->page() == m_webView->page())
            startDownload(request);
    });
    if (load)
        this->load(address);
}

WebController::~WebController()
{
    abandonDownloads();
    // Scripts still running are answered with nothing while this tab and its view are whole: the page
    // would answer them as it ends, from inside the view's destruction, where a caller reading the tab
    // reached a view half gone.
    m_ending = true;
    for (const std::shared_ptr<ScriptAnswer>& answer : std::exchange(m_pendingScripts, {}))
        if (*answer)
            std::exchange(*answer, nullptr)(QString());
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
        recordHistory();
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) { publish(m_progress, percent / 100.0); });
    connect(page, &QWebEnginePage::loadingChanged, this, &WebController::loadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    contentTerminated();
            });
    // The view's back and forward actions follow its history.
    QAction* back = page->action(QWebEnginePage::Back);
    QAction* forward = page->action(QWebEnginePage::Forward);
    connect(back, &QAction::changed, this, [this, back] { publish(m_canGoBack, back->isEnabled()); });
    connect(forward, &QAction::changed, this, [this, forward] { publish(m_canGoForward, forward->isEnabled()); });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (onClose)
                callKept(onClose);
        });
    });
}

void WebController::commitAddress(const QUrl& url)
{
    if (url.isEmpty())
        return;
    publish(m_address, url.toString(QUrl::FullyEncoded));
    if (onAddressCommitted)
        callKept(onAddressCommitted, m_address);
    apply();
}

// ---- Navigation progress and failures ------------------------------------------------

void WebController::loadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        publish(m_loadError, std::optional<QString>());
        publish(m_isLoading, true);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        const WebLoadFailure failure = WebLoadFailure::fromEngine(info.errorCode(), info.errorString());
        if (m_httpFallback && failure.allowsHttpFallback()) {
            // Once per typed address: the https address could not connect.
            const QUrl fallback = *std::exchange(m_httpFallback, std::nullopt);
            m_lastRequestedURL = fallback;
            publish(m_loadError, std::optional<QString>());
            publish(m_address, fallback.toString(QUrl::FullyEncoded));
            m_webView->setUrl(fallback);
            return;
        }
        if (failure.isShown()) {
            if (!info.url().isEmpty())
                m_lastRequestedURL = info.url();
            publish(m_loadError, std::optional(failure.message));
        }
        break;
    }
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        apply();
        publish(m_loadError, std::optional<QString>());
        m_httpFallback.reset();
        recordHistory();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus: break;
    }
    publish(m_isLoading, false);
}

void WebController::mainFrameRequested(const QUrl& url)
{
    cancelRecovery();
    m_lastRequestedURL = url.isEmpty() ? std::nullopt : std::optional(url);
}

void WebController::recordHistory()
{
    if (m_isPrivate || !recordsHistory)
        return;
    const QUrl url = m_webView->url();
    if (!url.isEmpty())
        BrowserStore::shared().record(url.toString(QUrl::FullyEncoded), m_pageTitle);
}

// ---- Recovery after the page's process died ------------------------------------------

namespace {

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void WebController::contentTerminated()
{
    const QByteArray tab = uuidText(m_sessionID).toUtf8();
    if (m_contentRecovery.isActive()) {
        qWarning("Mirovanti: browser tab %s WebContent terminated; recovery already scheduled", tab.constData());
        return;
    }
    QUrl url = m_webView->url();
    if (url.isEmpty() && m_lastRequestedURL)
        url = *m_lastRequestedURL;
    if (url.isEmpty()) {
        qWarning("Mirovanti: browser tab %s WebContent terminated; no URL to reload", tab.constData());
        return;
    }
    // Quick successive deaths wait 1, 2, 4 … up to 30 s; one a minute after the last reloads at once.
    const double now = monotonicSeconds();
    double delay = 0;
    if (m_lastTermination && now - *m_lastTermination < 60)
        delay = m_recoveryDelay == 0 ? 1 : std::min(m_recoveryDelay * 2, 30.0);
    m_recoveryDelay = delay;
    m_lastTermination = now;
    qWarning("Mirovanti: browser tab %s WebContent terminated; reload in %.0fs", tab.constData(), delay);
    publish(m_loadError, std::optional<QString>());
    // Even at once, the reload waits for the engine to finish reporting the death.
    m_recoveryURL = url;
    m_contentRecovery.start(int(delay * 1000));
    Q_EMIT changed();
}

void WebController::cancelRecovery()
{
    if (!m_contentRecovery.isActive())
        return;
    m_contentRecovery.stop();
    Q_EMIT changed();
}

void WebController::reloadTerminatedContent(const QUrl& url)
{
    m_lastRequestedURL = url;
    m_httpFallback.reset();
    publish(m_loadError, std::optional<QString>());
    publish(m_address, url.toString(QUrl::FullyEncoded));
    if (onAddressCommitted)
        callKept(onAddressCommitted, m_address);
    apply();
    if (m_webView->url() == url)
        m_webView->reload();
    else
        m_webView->setUrl(url);
}

QWidget* WebController::dialogWindow() const
{
    QWidget* window = m_webView->window();
    return window && window->isVisible() ? window : nullptr;
}

// ---- Downloads -----------------------------------------------------------------------

void WebController::startDownload(QWebEngineDownloadRequest* request)
{
    DownloadsStore& store = DownloadsStore::shared();
    const QString folder = downloadsFolder();
    makeSupportFolder(folder);
    // A name is taken by a file (or a dangling link) or by a download still writing it.
    const QString destination = downloadDestination(folder, request->suggestedFileName(), [&store](const QString& path) {
        const QFileInfo file(path);
        return file.exists() || file.isSymLink()
            || std::any_of(store.items().begin(), store.items().end(),
                           [&](const DownloadItem& item) { return item.isRunning() && item.destination == path; });
    });
    const QFileInfo target(destination);
    request->setDownloadDirectory(target.absolutePath());
    request->setDownloadFileName(target.fileName());
    const DownloadItem item {QUuid::createUuid(),
                             target.fileName(),
                             request->url().isEmpty() ? QString() : request->url().toString(QUrl::FullyEncoded),
                             destination,
                             DownloadItem::State::inProgress,
                             0,
                             0,
                             request->totalBytes() > 0 ? request->totalBytes() : -1,
                             QDateTime::currentDateTimeUtc()};
    const QPointer<QWebEngineDownloadRequest> weak = request;
    store.add(item, [weak] {
        if (weak)
            weak->cancel();
    });
    m_activeDownloads[request] = {weak, item.id, destination};
    const auto progress = [this, request] {
        const auto entry = m_activeDownloads.find(request);
        if (entry == m_activeDownloads.end())
            return;
        const qint64 total = request->totalBytes();
        const qint64 received = request->receivedBytes();
        DownloadsStore::shared().update(entry->second.itemID, total > 0 ? double(received) / double(total) : 0,
                                        received, total);
    };
    connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, progress);
    connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, progress);
    connect(request, &QWebEngineDownloadRequest::stateChanged, this, [this, request] { downloadStateChanged(request); });
    if (onDownloadsRunning)
        onDownloadsRunning(true);
    request->accept();
}

void WebController::downloadStateChanged(QWebEngineDownloadRequest* request)
{
    const QWebEngineDownloadRequest::DownloadState state = request->state();
    if (state == QWebEngineDownloadRequest::DownloadRequested || state == QWebEngineDownloadRequest::DownloadInProgress)
        return;
    const auto entry = m_activeDownloads.find(request);
    if (entry == m_activeDownloads.end())
        return;
    const ActiveDownload download = entry->second;
    m_activeDownloads.erase(entry);
    request->disconnect(this);
    DownloadsStore& store = DownloadsStore::shared();
    switch (state) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        store.complete(download.itemID);
        publish(m_lastDownload, std::optional(download.destination));
        break;
    case QWebEngineDownloadRequest::DownloadCancelled: store.cancel(download.itemID); break;
    default:
        store.fail(download.itemID);
        publish(m_loadError, std::optional(request->interruptReasonString()));
        break;
    }
    if (m_activeDownloads.empty() && onDownloadsRunning)
        onDownloadsRunning(false);
}

void WebController::abandonDownloads()
{
    const auto abandoned = std::exchange(m_activeDownloads, {});
    for (const auto& [request, download] : abandoned) {
        if (download.download)
            download.download->disconnect(this);
        DownloadsStore::shared().cancel(download.itemID);
    }
    if (!abandoned.empty() && onDownloadsRunning)
        onDownloadsRunning(false);
}

void WebController::load(const QString& text)
{
    cancelRecovery();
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
        callKept(onAddressCommitted, m_address);
    apply();
    // Unlike load(), the view answers the new address at once.
    m_webView->setUrl(url);
}

void WebController::goBack()
{
    cancelRecovery();
    m_webView->back();
}

void WebController::goForward()
{
    cancelRecovery();
    m_webView->forward();
}

void WebController::stop()
{
    cancelRecovery();
    m_webView->stop();
}

void WebController::reload()
{
    cancelRecovery();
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
    // Another text starts from the top of the page: without this each typed
    // letter would walk on from the match the letters before it stood on.
    // An empty text takes the highlight off the page.
    if (text != std::exchange(m_findText, text)) {
        // Stopping keeps the last match as the page's selection, where the next search would begin.
        m_webView->page()->findText(QString());
        m_webView->page()->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"),
                                         QWebEngineScript::ApplicationWorld);
    }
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
    if (m_ending) {
        done(QString());
        return;
    }
    // Answered once: by the page, or with nothing as the tab closes.
    auto answer = std::make_shared<ScriptAnswer>(std::move(done));
    m_pendingScripts.push_back(answer);
    const QPointer<WebController> self = this;
    const auto reply = [self, answer](const QString& text) {
        if (!*answer)
            return;
        if (self)
            std::erase(self->m_pendingScripts, answer);
        std::exchange(*answer, nullptr)(text);
    };
    m_webView->page()->runJavaScript(evaluationWrapper(script), [self, script, reply](const QVariant& result) {
        if (result.toString() != evalRefusedMarker || !self) {
            reply(result.toString());
            return;
        }
        self->m_webView->page()->runJavaScript(script, [reply](const QVariant& raw) { reply(evaluationText(raw)); });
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

void WebController::dismissLastDownload()
{
    publish(m_lastDownload, std::optional<QString>());
}

void WebController::requestAddressFocus()
{
    ++m_focusAddressRequest;
    Q_EMIT changed();
    Q_EMIT focusAddressRequested();
}

} // namespace mirovanti
