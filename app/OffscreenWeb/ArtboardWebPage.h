#pragma once

#include <QJsonObject>
#include <QWebEnginePage>

namespace mirovanti {

// A page that shows artboards. It posts to the app with
// window.webkit.messageHandlers.artboard.postMessage(obj): a shim over the web
// channel queues messages until the channel is up, and its one object offers
// nothing but post(json). Windows opened by script, file URLs and navigation
// away from the loaded document are refused.
class ArtboardWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The profile outlives the page.
    ArtboardWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

Q_SIGNALS:
    // One message posted by the page, a JSON object; its "document" names the page's address.
    void messagePosted(const QJsonObject& message);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

} // namespace mirovanti
