#pragma once

// The note over a terminal whose program has ended, in the Terminal tab and
// in the Terminal card.

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

namespace mirovanti {

class SymbolView;

// "Session ended (exit N)" and a Restart button, in a capsule.
class ExitedBanner : public QWidget {
    Q_OBJECT
public:
    ExitedBanner(std::function<void()> onRestart, QWidget* parent = nullptr);

    void setExitCode(const std::optional<qint32>& code);
    static QString text(const std::optional<qint32>& code);
    QString text() const;
    QAbstractButton* restartButton() const { return m_restart; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    SymbolView* m_symbol;
    QLabel* m_label;
    QAbstractButton* m_restart;
};

} // namespace mirovanti
