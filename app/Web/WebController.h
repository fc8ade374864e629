#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace mirovanti {

// One browser tab's web view and what its page asks of the app: the address
// it shows, its title, progress and zoom, links opened in a new tab, pop-up
// windows and closing itself, load failures (with one plain-HTTP retry of a
// typed address), visits for the history, script dialogs, reloads after its
// page's process died, and its downloads. The view belongs to the
// controller; panes only show it. Every change of what the controller
// publishes emits `changed`.
class WebController : public QObject {
    Q_OBJECT
public:
    // A view on the profile's website data. Without `load` the page stays
    // empty: a pop-up's page is loaded by the page that opened it.
    WebController(const QUuid& sessionID, const QString& address, QWebEngineProfile* profile, bool isPrivate,
                  bool load, QObject* parent = nullptr);
    ~WebController() override;

    const QUuid& sessionID() const { return m_sessionID; }
    QWebEngineView* webView() const { return m_webView.get(); }
    QWebEngineProfile* profile() const { return m_profile; }
    bool isPrivate() const { return m_isPrivate; }
    // Whether visits go to the browsing history; a private tab never records.
    bool recordsHistory = true;

    // ---- Published ----
    // The address the view shows now: the last committed URL.
    const QString& address() const { return m_address; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    double progress() const { return m_progress; } // 0 … 1
    // The trimmed title; none when blank.
    const std::optional<QString>& pageTitle() const { return m_pageTitle; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    double pageZoom() const { return m_pageZoom; }
    bool fitsDesktop() const { return m_fitsDesktop; }
    double desktopWidth() const { return m_desktopWidth; }
    // The last find: found, not found, or none while no search is active.
    std::optional<bool> findMatched() const { return m_findMatched; }
    int unreadCount() const { return m_unreadCount; }
    // Each increase asks the pane that shows the page to focus its address field.
    int focusAddressRequest() const { return m_focusAddressRequest; }
    // The file the tab's last finished download was written to.
    const std::optional<QString>& lastDownload() const { return m_lastDownload; }
    void dismissLastDownload();

    // The plain-HTTP address to try when typed text's https load cannot connect.
    const std::optional<QUrl>& httpFallback() const { return m_httpFallback; }
    const std::optional<QUrl>& lastRequestedURL() const { return m_lastRequestedURL; }

    // Each new address of the view, after `address` took it.
    std::function<void(const QString& address)> onAddressCommitted;
    // A link opened into a new tab (Control-click); without it the link
    // opens in this tab.
    std::function<void(const QUrl& url)> onRequestNewTab;
    // A window the page opens: the controller whose page becomes that
    // window, or none to open the address in this tab instead.
    std::function<WebController*()> onRequestPopup;
    // The page closed its window.
    std::function<void()> onClose;
    // True as a download of the tab starts, false once its last one ended.
    std::function<void(bool running)> onDownloadsRunning;

    // Loads typed text as an address or a search with the engine of the
    // settings; blank text changes nothing.
    void load(const QString& text);
    void goBack();
    void goForward();
    // Reloads the page; after a failed load, or with nothing loaded, loads
    // the last requested address (else the tab's address) afresh.
    void reload();
    // Stops loading, and any reload planned after the page's process died.
    void stop();
    // A reload after the page's process died waits (crashes came in quick
    // succession); `changed` is emitted as it starts and ends.
    bool hasPendingRecovery() const { return m_contentRecovery.isActive(); }
    // Stops the tab's running downloads and lists them as cancelled.
    void abandonDownloads();

    // The zoom from the desktop layout, the pane's width and the page zoom,
    // handed to the view; callers that change those three call it after.
    void apply();
    void setFitsDesktop(bool on);
    void setPageZoom(double zoom);
    void setDesktopWidth(double width);
    // A manual step: ends the desktop layout.
    void zoom(double by);
    // The width in points of the area that shows the page.
    void updatePaneWidth(double width);

    // The result comes later in `findMatched`; empty text ends the search.
    void find(const QString& text, bool forward = true);
    // Runs the script in the page and hands back its result as text: a string
    // as it is, a number or Boolean ("1"/"0") as text, an object or array as
    // compact JSON, nothing as "", a thrown error as "error: " and its message.
    void evaluateJS(const QString& script, std::function<void(const QString&)> done);

    // Pauses every video and audio element of the page.
    void pauseMedia();
    void requestAddressFocus();

    static const QString& pauseMediaScript();

Q_SIGNALS:
    void changed();
    void focusAddressRequested();

private:
    class Page;
    using ScriptAnswer = std::function<void(const QString&)>;
    struct ActiveDownload {
        QPointer<QWebEngineDownloadRequest> download;
        QUuid itemID;
        QString destination;
    };
    void observe();
    void commitAddress(const QUrl& url);
    void loadURL(const QUrl& url);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void mainFrameRequested(const QUrl& url);
    void recordHistory();
    void contentTerminated();
    void reloadTerminatedContent(const QUrl& url);
    void cancelRecovery();
    QWidget* dialogWindow() const;
    void startDownload(QWebEngineDownloadRequest* request);
    void downloadStateChanged(QWebEngineDownloadRequest* request);
    template <typename T>
    void publish(T& field, const T& value);

    const QUuid m_sessionID;
    QWebEngineProfile* m_profile;
    const bool m_isPrivate;
    std::unique_ptr<QWebEngineView> m_webView;
    QString m_address;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_isLoading = false;
    double m_progress = 0;
    std::optional<QString> m_pageTitle;
    std::optional<QString> m_loadError;
    double m_pageZoom = 1.0;
    bool m_fitsDesktop = true;
    double m_desktopWidth = 1440;
    double m_paneWidth = 0;
    std::optional<bool> m_findMatched;
    // The text of the last find, so the next one knows whether it goes on or starts over.
    QString m_findText;
    int m_unreadCount = 0;
    int m_focusAddressRequest = 0;
    std::optional<QUrl> m_httpFallback;
    std::optional<QUrl> m_lastRequestedURL;
    // Reload after the page's process died: pending while active; the
    // monotonic time of the last death and the delay chosen for it.
    QTimer m_contentRecovery;
    QUrl m_recoveryURL;
    std::optional<double> m_lastTermination;
    double m_recoveryDelay = 0;
    std::map<QWebEngineDownloadRequest*, ActiveDownload> m_activeDownloads;
    std::optional<QString> m_lastDownload;
    // The callers of scripts the page has not answered yet; each is emptied once answered.
    std::vector<std::shared_ptr<ScriptAnswer>> m_pendingScripts;
    // Set as the controller is destroyed: a script asked for from then on is answered with nothing at once.
    bool m_ending = false;
};

} // namespace mirovanti
