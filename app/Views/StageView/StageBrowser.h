#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QAbstractButton;

namespace mirovanti {

class WebContainerView;
class WebController;

// The stage's page, and over it, while the page failed to load, a layer on
// the app's surface with the error and "Try Again".
class StageBrowser : public QWidget {
    Q_OBJECT
public:
    explicit StageBrowser(WebController& controller, QWidget* parent = nullptr);

    WebContainerView* page() const { return m_page; }
    // Shown only while the controller has a load error.
    QWidget* errorLayer() const { return m_error; }
    QLabel* errorText() const { return m_errorText; }
    QAbstractButton* tryAgainButton() const { return m_tryAgain; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void recolour();

    QPointer<WebController> m_controller;
    WebContainerView* m_page;
    QWidget* m_error;
    QLabel* m_errorText;
    QAbstractButton* m_tryAgain;
};

} // namespace mirovanti
