#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mirovanti {

// The editor's find bar: each keystroke selects the first match from where
// the search began; Return finds the next, Shift+Return the previous, Escape
// closes the bar and returns to the text.
class EditorFindBar : public QWidget {
    Q_OBJECT
public:
    EditorFindBar(QPlainTextEdit& view, QWidget* parent = nullptr);

    void open();
    void close();
    QLineEdit* field() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void search(int from, bool backward);
    void showCount();

    QPlainTextEdit& m_view;
    QLineEdit* m_field;
    QLabel* m_status;
    int m_origin = 0;
};

} // namespace mirovanti
