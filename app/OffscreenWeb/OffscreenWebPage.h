#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace mirovanti {

// An artboard page (ArtboardWebPage) laid out at a given width in a window
// that is never mapped nor activated, whose script, timers and animation
// frames keep running.
class OffscreenWebPage : public QObject {
    Q_OBJECT
public:
    // The profile outlives the page.
    OffscreenWebPage(QWebEngineProfile* profile, int width, int height, QObject* parent = nullptr);
    ~OffscreenWebPage() override;

    QWebEnginePage* page() const;
    QWebEngineView* view() const { return m_view; }
    void setHtml(const QString& html, const QUrl& baseUrl);
    void load(const QUrl& url);
    // The window and the view take the new size.
    void resize(int width, int height);
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done);
    // A picture of the laid-out page as the view draws it, with the last frame
    // the page has drawn.
    QImage grab() const;
    // A picture of the page as it stands after its next two animation frames,
    // once the view has drawn it: the view grows by a row that the page then
    // marks, and the first picture the view draws with the mark is answered,
    // without that row. However late the frame comes; never once the page is gone.
    // A page taller than the view's framebuffer holds is pictured in tiles of
    // the greatest height it holds, the page moved up under the view tile by
    // tile, and is left so.
    void grabDrawn(std::function<void(const QImage&)> done);
    // The greatest height, in device pixels, of a picture the view's framebuffer holds.
    static int framebufferLimit();

Q_SIGNALS:
    void loadFinished(bool ok);
    // One message posted by the page, a JSON object.
    void messagePosted(const QJsonObject& message);

private:
    void showAfterFirstDocument();
    // Tile `tile` of grabDrawn's picture of `rows` rows, the view `tileRows` rows and the mark's; with more than
    // one tile, each is copied into `whole` and the next one taken.
    void grabTile(int tile, int rows, int tileRows, std::shared_ptr<QImage> whole,
                  std::function<void(const QImage&)> done);

    std::unique_ptr<QWidget> m_window;
    QWebEngineView* m_view = nullptr;
    // While grabDrawn waits: a look at the view's next frame is due, or under way.
    bool m_lookDue = false;
    bool m_looking = false;
};

} // namespace mirovanti
