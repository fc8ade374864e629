#pragma once

#include <QPointer>
#include <QWidget>

namespace mirovanti {

class WebController;

// A browser tab's page inside a workspace, with rounded corners. The web view
// stays its controller's: the pane gives it back when it goes.
class WebPaneView : public QWidget {
    Q_OBJECT
public:
    explicit WebPaneView(WebController* controller, QWidget* parent = nullptr);
    ~WebPaneView() override;

    WebController* controller() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<WebController> m_controller;
    QPointer<QWidget> m_view;
};

} // namespace mirovanti
