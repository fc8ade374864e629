#pragma once

#include <QPointer>
#include <QWidget>

namespace mirovanti {

class WebContainerView;
class WebController;

// A browser tab's page inside a workspace, with rounded corners. The web view
// stays its controller's: the pane's container shows it, takes it back when
// shown again and gives it back when it goes. The pane's width is the page's.
class WebPaneView : public QWidget {
    Q_OBJECT
public:
    explicit WebPaneView(WebController* controller, QWidget* parent = nullptr);

    WebController* controller() const;
    WebContainerView* container() const { return m_container; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<WebController> m_controller;
    WebContainerView* m_container;
};

} // namespace mirovanti
