#pragma once

#include <QWidget>

namespace mirovanti {

class BrowserAgentActivity;
class GlobalBrowser;

// The status line at the foot of the browser agent's transcript: waiting for
// the person, working in a page, or stopped by the person; else nothing.
class BrowserActivityStatus : public QWidget {
    Q_OBJECT
public:
    BrowserActivityStatus(BrowserAgentActivity& activity, GlobalBrowser& browser, QWidget* parent = nullptr);

    void setState(bool busy, bool stopped);

    // The page the agent works in: the tab of the current turn's last step,
    // else the selected tab, captioned; "the browser" without a tab.
    static QString title(const BrowserAgentActivity& activity, const GlobalBrowser& browser);
    static const QString stoppedText;
    // What the line shows now; empty when nothing.
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Shown { nothing, waiting, working, stopped };
    Shown shown() const;
    void refresh();

    BrowserAgentActivity& m_activity;
    GlobalBrowser& m_browser;
    bool m_busy = false;
    bool m_stopped = false;
    QString m_text;
};

} // namespace mirovanti
