#pragma once

#include "core/Design/DesignPreviewShell.h"
#include "core/Design/DesignTheme.h"

#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QWebEngineView;

namespace mirovanti {

class ArtboardWebPage;
class DesignPreviewProfile;
class FileWatch;

// One artboard of a design shown live. It loads the preview document built
// from the artboard, design-system.tsx and the theme, and reloads only when
// what it was built from changed: a new value from the host, or files of the
// design folder, followed with a 0.15 s debounce. Reduced motion switches in
// the running page. The host lays the view out; it reports to the host's
// `onStatus`. Main thread.
class DesignArtboardView : public QWidget {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { ok, error, loading };
        Kind kind = Kind::loading;
        int width = 0;
        int height = 0;
        QString message;
        static Status ok(int width, int height) { return {Kind::ok, width, height, {}}; }
        static Status error(const QString& message) { return {Kind::error, 0, 0, message}; }
        static Status loading() { return {}; }
        bool operator==(const Status&) const = default;
    };

    struct Value {
        QString root;
        QString artboard; // "artboards/home.tsx"
        int width = 1200;
        bool reducedMotion = false;
        DesignRenderMode mode = DesignRenderMode::preview;
        bool phoneFrame = false;
        int refreshKey = 0;
        std::function<void(const Status&)> onStatus;
    };

    inline static const int debounceMs = 150;
    // How long a page may take to draw before the view says it did not:
    // the shots' limit. Tests put a shorter one here.
    static std::chrono::milliseconds& drawLimit();

    explicit DesignArtboardView(Value value, QWidget* parent = nullptr);
    ~DesignArtboardView() override;

    // A new value from the host: reloads when the page's inputs changed,
    // switches reduced motion in place, follows the folders again.
    void setValue(Value value);
    const Value& value() const { return m_value; }
    // Shows the page at this zoom, its CSS viewport the view's size divided by it.
    void setZoom(double zoom);
    QWebEngineView* webView() const { return m_webView; }
    // The page's developer tools in a window of their own, made on first use.
    void openInspector();
    QWebEngineView* inspector() const { return m_inspector.get(); }
    ArtboardWebPage* page() const { return m_page; }
    // A file event is waiting out the debounce.
    bool reloadPending() const { return m_pending.isActive(); }
    // The folders followed, in order.
    const QStringList& watched() const { return m_watched; }
    // Over the page while it has not drawn within the limit.
    QLabel* notice() const { return m_notice; }
    // Under the notice's text: loads the page again.
    QAbstractButton* retryButton() const { return m_retry; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Signature {
        DesignRenderMode mode;
        bool phoneFrame;
        int refreshKey;
        int width;
        QString root;
        QString artboard;
        std::optional<QString> artboardText;
        std::optional<QString> library;
        DesignTheme theme;
        bool operator==(const Signature&) const = default;
    };

    void load();
    void syncReducedMotion();
    void runReducedMotion(bool on);
    void watch();
    void stopWatching();
    void changed();
    void report(const Status& status);
    void received(const QJsonObject& message);
    void showDocument(const QString& html);
    // The page drew, failed, or is replaced: no longer waited for.
    void drawEnded();
    // The limit passed: the page's renderer is ended, then the notice says so.
    void gaveUp();
    void placeNotice();
    // Builds the page again although nothing it is built from changed.
    void reload();

    Value m_value;
    std::shared_ptr<DesignPreviewProfile> m_profile;
    ArtboardWebPage* m_page = nullptr;
    QWebEngineView* m_webView = nullptr;
    std::unique_ptr<QWebEngineView> m_inspector;
    std::optional<Signature> m_loaded;
    std::optional<bool> m_reducedMotion;
    bool m_shownReducedMotion = false; // what the current document is known to show
    std::vector<std::unique_ptr<FileWatch>> m_sources;
    QStringList m_watched;
    QTimer m_pending;
    QTimer m_drawing; // runs from a load until the page reports
    QLabel* m_notice;
    QAbstractButton* m_retry;
    // This view ended its page's renderer: the end it then hears of is its own.
    bool m_endedRenderer = false;
    bool m_loadAfterEnd = false; // a document waits for that end to be loaded
    QUrl m_document; // served by the profile's handler until the next
};

} // namespace mirovanti
