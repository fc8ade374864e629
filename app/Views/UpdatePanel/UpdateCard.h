#pragma once

#include "app/Update/AppUpdater.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QHBoxLayout;
class QStackedLayout;

namespace mirovanti {

class ActionButton;

// The update panel's card: what the shared updater is doing, with the one or
// two actions that fit it. It follows every change of phase in place.
class UpdateCard : public QWidget {
public:
    static constexpr int width = 380;
    static constexpr int height = 198;

    explicit UpdateCard(QWidget* parent = nullptr);

    static QString title(const AppUpdater::Phase& phase);
    static QString subtitle(const AppUpdater::Phase& phase);
    // Notes where the buttons are on screen.
    void noteButtons() const;
    // "42% of 48.2 MB".
    static QString progressLine(double fraction, qint64 size);
    static QString sizeText(qint64 bytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedLayout* m_bodies;
    QWidget* m_waitBody;
    QLabel* m_waitText;
    QWidget* m_textBody;
    QLabel* m_text;
    QLabel* m_where; // the release's address, where it cannot be installed here
    QWidget* m_progressBody;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    ActionButton* m_secondary; // "Later" or "Close"
    ActionButton* m_primary; // "Update", "Relaunch" or "Try Again"
    QUrl m_releaseURL;
};

} // namespace mirovanti
