#pragma once

// Holds one terminal view 10 points in from its edges on the terminal
// background with rounded corners, gives the terminal the focus on a click,
// and routes Copy, Paste and Select All (Control-Shift-C, V and A here, as in
// Linux terminals) to it. The terminal belongs to its owner: a container only
// shows it, and another container may take it over.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace mirovanti {

class TerminalContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 10;
    static constexpr int cornerRadius = 10;

    explicit TerminalContainerView(QWidget* parent = nullptr);
    // Lets the hosted terminal go without destroying it.
    ~TerminalContainerView() override;

    // Puts the terminal in this container, taking it out of any other.
    void embed(QWidget* terminal);
    QWidget* hosted() const { return m_hosted; }
    // Embedded once the container is shown.
    void setPendingTerminal(QWidget* terminal) { m_pendingTerminal = terminal; }
    QWidget* pendingTerminal() const { return m_pendingTerminal; }

    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // Called when a click gives the terminal the focus.
    std::function<void()> onFocus;

    // Gives the hosted terminal the focus.
    void takeFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void release(QWidget* terminal);
    // The edit action a key stands for when the hosted terminal has the focus.
    const char* editAction(const QKeyEvent* event) const;

    QPointer<QWidget> m_hosted;
    QPointer<QWidget> m_pendingTerminal;
    QColor m_backgroundColor;
};

} // namespace mirovanti
