#pragma once

#include "app/Harness/Session/RemoteSessionLoading.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mirovanti {

class ActivityMarkView;
class SymbolView;

// The notice shown in place of a remote project's conversation while its
// host's sessions load, or after they failed to, with a "Retry" then;
// `compact` is the tighter form used inside popovers.
class RemoteSessionsLoadingView : public QWidget {
public:
    RemoteSessionsLoadingView(const QString& hostName, const RemoteSessionLoading::Phase& phase, bool compact,
                              std::function<void()> retry, QWidget* parent = nullptr);
    QString headline() const;
    QString detail() const;
    QLabel* detailLabel() const { return m_detail; }
    // None unless the phase failed.
    QPushButton* retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The surface and the secondary colours of the current appearance.
    void applyColours();
    // Notes what the full-size notice says and where its Retry is.
    void noteShown();

    bool m_compact;
    QColor m_surface;
    QLabel* m_headline;
    QLabel* m_detail;
    SymbolView* m_symbol = nullptr;
    ActivityMarkView* m_progress = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace mirovanti
