#include "app/OffscreenWeb/ArtboardWebPage.h"

#include <QFile>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace mirovanti {

namespace {

// The only object the page can reach over the channel.
class ArtboardWebMessages : public QObject {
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

// Set up once per document; the messages the page kept before it are sent first.
QString artboardChannelShim()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QStringLiteral("(() => {\nif (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.artboard)\n"
                          "  return;\n")
        + QString::fromUtf8(library.readAll()) + QStringLiteral(R"(
  const queue = [];
  let target = null;
  const send = (text) => (target ? target.post(text) : queue.push(text));
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = window.webkit.messageHandlers || {};
  // Each message names its document: one being replaced may still speak. What is not an object stays as
  // it is, for the page's side to refuse.
  const named = (message) => (message !== null && typeof message === "object" && !Array.isArray(message)
    ? Object.assign({}, message, { document: String(location.href) }) : message);
  const post = (message) => send(JSON.stringify(named(message)));
  window.webkit.messageHandlers.artboard = { postMessage: post };
  (window.__artboardPending || []).splice(0).forEach(post);
  new QWebChannel(qt.webChannelTransport, (channel) => {
    target = channel.objects.artboard;
    queue.splice(0).forEach((text) => target.post(text));
  });
})();
)");
}

} // namespace

ArtboardWebPage::ArtboardWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings* options = settings();
    options->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    options->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    options->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    auto* messages = new ArtboardWebMessages(this);
    connect(messages, &ArtboardWebMessages::posted, this, &ArtboardWebPage::messagePosted);
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("artboard"), messages);
    setWebChannel(channel, QWebEngineScript::MainWorld);

    QWebEngineScript shim;
    shim.setName(QStringLiteral("artboard-channel"));
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(artboardChannelShim());
    scripts().insert(shim);
    // The engine sometimes leaves a document without the script, more often once a renderer of the
    // profile was ended: the page's messages would go nowhere. Set up late, it sends what the page kept.
    connect(this, &QWebEnginePage::loadFinished, this, [this, source = shim.sourceCode()](bool ok) {
        if (ok)
            runJavaScript(source, QWebEngineScript::MainWorld);
    });
}

bool ArtboardWebPage::acceptNavigationRequest(const QUrl&, NavigationType type, bool isMainFrame)
{
    // The app's own loads only: links, forms, history and reloads stay on the document.
    return !isMainFrame || type == NavigationTypeTyped || type == NavigationTypeOther;
}

QWebEnginePage* ArtboardWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

} // namespace mirovanti

#include "ArtboardWebPage.moc"
