#pragma once

// A notice laid over the top of a window, shown until the person closes it:
// what the desktop would have said in a notification, where no notification
// server answers.

#include <QWidget>

class QLabel;

namespace mirovanti {

class WindowNotice : public QWidget {
    Q_OBJECT
public:
    // Shown at once over `window`, which it follows as it is resized.
    WindowNotice(const QString& title, const QString& text, QWidget& window);

    QString title() const;
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QLabel* m_title;
    QLabel* m_text;
};

} // namespace mirovanti
