#pragma once

#include "app/System/WebAppStore.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace mirovanti {

class AppIcons;
class PageDrawn;
class PinnedSections;
class SymbolButton;
class WebContainerView;
class WebController;
class WebRegistry;

// The section of a pinned web app: its page, framed, under a bar with the
// app's tile, its name and a reload button. The page belongs to the pinned
// sections and stays loaded when the view goes; until it exists a spinner
// fills the area. Made anew for each web app shown.
class PinnedWebView : public QWidget {
    Q_OBJECT
public:
    PinnedWebView(WebApp app, WebRegistry& registry, AppIcons& icons, PinnedSections& sections,
        QWidget* parent = nullptr);

    const WebApp& app() const { return m_app; }
    SymbolButton* reloadButton() const { return m_reload; }
    // Whether the page is shown, and whether its loading chip is.
    bool showsPage() const;
    bool showsLoadingChip() const;
    // The failed-page view over the page after a failed load; none otherwise.
    QWidget* failedPage() const;
    // The chip shows while the page loads, until 90 % of it has.
    static bool loadingChipShown(bool isLoading, double progress);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshContent();
    void refreshChip();
    void refreshFailure();
    void notePage() const;

    WebApp m_app;
    WebRegistry& m_registry;
    PinnedSections& m_sections;
    SymbolButton* m_reload;
    QStackedLayout* m_content;
    QWidget* m_spinner;
    QWidget* m_frame;
    WebContainerView* m_surface;
    QWidget* m_chip;
    QLabel* m_name;
    QPointer<WebController> m_controller;
    std::optional<QString> m_shownError;
    PageDrawn* m_drawn;
    bool m_wasLoading = false;
    bool m_asked = false;
};

} // namespace mirovanti
