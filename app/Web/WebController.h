#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace mirovanti {

// One browser tab's web view and what its page asks of the app: the address
// it shows, links opened in a new tab, pop-up windows and closing itself.
// The view belongs to the controller; panes only show it.
class WebController : public QObject {
    Q_OBJECT
public:
    // A view on the profile's website data. Without `load` the page stays
    // empty: a pop-up's page is loaded by the page that opened it.
    WebController(const QUuid& sessionID, const QString& address, QWebEngineProfile* profile, bool load,
                  QObject* parent = nullptr);
    ~WebController() override;

    const QUuid& sessionID() const { return m_sessionID; }
    QWebEngineView* webView() const { return m_webView.get(); }
    QWebEngineProfile* profile() const { return m_profile; }
    // The address the view shows now.
    const QString& address() const { return m_address; }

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

    // Pauses every video and audio element of the page.
    void pauseMedia();
    // Reloads the page, or loads the tab's address again when nothing is loaded.
    void reload();
    // Each increase asks the pane that shows the page to focus its address field.
    int focusAddressRequest() const { return m_focusAddressRequest; }
    void requestAddressFocus();

    static const QString& pauseMediaScript();

Q_SIGNALS:
    void focusAddressRequested();

private:
    class Page;
    void commitAddress(const QUrl& url);

    const QUuid m_sessionID;
    QWebEngineProfile* m_profile;
    std::unique_ptr<QWebEngineView> m_webView;
    QString m_address;
    int m_focusAddressRequest = 0;
};

} // namespace mirovanti
