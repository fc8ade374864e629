#pragma once

#include "app/Harness/RemoteSessionLoading.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mirovanti {

// The notice shown while a host's sessions load or after they failed to,
// with a "Retry"; `compact` is the tighter form used inside popovers.
class RemoteSessionsLoadingView : public QWidget {
public:
    RemoteSessionsLoadingView(const QString& hostName, const RemoteSessionLoading::Phase& phase, bool compact,
                              std::function<void()> retry, QWidget* parent = nullptr);
    QString headline() const;
    QPushButton* retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The failure's reason in the secondary colour of the current palette.
    void tintMessage();

    QString m_headline;
    QLabel* m_message = nullptr;
    QPushButton* m_retry;
};

} // namespace mirovanti
