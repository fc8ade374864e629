#pragma once

#include "core/Brisenta/BrisentaTheme.h"

#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QWebEngineView;

namespace mirovanti {

class ArtboardWebPage;
class BrisentaPreviewProfile;

// One canvas artboard running live in a web view on its design folder's
// profile. It reloads the preview page only when its code, library, surface
// colour or refresh key changed, switches the page's inspect mode, and hands
// positive heights, inspect picks and the page's first drawing to its owner.
// Main thread.
class BrisentaArtboardView : public QWidget {
    Q_OBJECT
public:
    struct Value {
        QString designDir;
        QString code;
        double width = 0;
        BrisentaTheme theme;
        // design-system.tsx; none for its own artboard.
        std::optional<QString> library;
        int refreshKey = 0;
        bool inspecting = false;
        // Play the build-in when the page is reloaded.
        bool building = false;
        std::function<void(double height)> onHeight;
        std::function<void(const QVariantMap& info)> onPick;
        // Once, when the first page has drawn its artboard.
        std::function<void()> onDrawn;
    };

    explicit BrisentaArtboardView(Value value, QWidget* parent = nullptr);
    ~BrisentaArtboardView() override;

    // New values from the owner: reloads by the load rule, then applies inspect.
    void setValue(Value value);
    const Value& value() const { return m_value; }
    // The text that decides whether the page must be loaded again.
    static QString loadKey(const Value& value);

    // Whether a page of this view has drawn its artboard; a reload keeps the last frame until the next.
    bool hasDrawn() const { return m_drawn; }
    ArtboardWebPage* page() const { return m_page; }
    QWebEngineView* webView() const { return m_webView; }

private:
    void applyLoadRule();
    void setInspect(bool on);
    void sendInspect();
    void received(const QJsonObject& message);

    Value m_value;
    std::shared_ptr<BrisentaPreviewProfile> m_profile;
    ArtboardWebPage* m_page = nullptr;
    QWebEngineView* m_webView = nullptr;
    std::optional<QString> m_loaded;
    bool m_inspecting = false;
    bool m_drawn = false;
    QUrl m_document; // served by the profile's handler until the next
};

} // namespace mirovanti
