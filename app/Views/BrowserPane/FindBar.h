#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace mirovanti {

class NavButton;
class WebController;

// The row under the address bar that finds text in the page as it is typed:
// Return and Next go to the next match, Previous to the one before, and
// "Not found" follows a search that found nothing.
class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(WebController* controller, std::function<void()> onClose, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // Follows the controller's last answer.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<WebController> m_controller;
    QLineEdit* m_field;
    QLabel* m_notFound;
    NavButton* m_previous;
    NavButton* m_next;
};

} // namespace mirovanti
