#pragma once

// A notice across the top of a window, shown until the person closes it:
// what the desktop would have said in a notification, where no notification
// server answers.

#include <QWidget>

class QLabel;
class QMainWindow;

namespace mirovanti {

class WindowNotice : public QWidget {
    Q_OBJECT
public:
    // Shown at once at the top of `window`'s content, whose central widget is
    // laid out by a box layout: the content gives it its own room rather than
    // lying under it, so no control of the window is covered.
    WindowNotice(const QString& title, const QString& text, QMainWindow& window);

    QString title() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace mirovanti
