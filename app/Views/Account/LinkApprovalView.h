#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;

namespace mirovanti {

class SymbolView;

// One phone link card, drawn from plain values: who asks, where the phone is
// being connected, how long the request has left, whether the approval
// works, went through or failed, and "Retry" after a failure.
class LinkApprovalView : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QString phoneName;
        QString email;
        std::optional<QString> serverName; // none: this computer
        int remaining = 0; // whole seconds until the request expires
        bool isWorking = false;
        std::optional<QString> error;
        bool completed = false;

        bool operator==(const Values&) const = default;
    };

    static QString title(const Values& values);
    // "Expires in m:ss", never below 0:00; and as it is spoken.
    static QString expiryText(int remaining);
    static QString spokenExpiry(int remaining);
    // Whole seconds left from now until the expiry (rounded up).
    static int remainingSeconds(double expires, double now);

    explicit LinkApprovalView(QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return m_values; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* destinationLabel() const { return m_destination; }
    QLabel* emailLabel() const { return m_email; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* expiryLabel() const { return m_expiry; }
    QWidget* statusRow() const { return m_status; }
    QWidget* spinner() const { return m_spinner; }
    QAbstractButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void elideEmail();

    Values m_values;
    QWidget* m_tile;
    SymbolView* m_icon;
    QLabel* m_title;
    SymbolView* m_destinationIcon;
    QLabel* m_destination;
    QLabel* m_email;
    QLabel* m_error;
    QWidget* m_status;
    QLabel* m_expiry;
    QWidget* m_spinner;
    QAbstractButton* m_retry;
};

} // namespace mirovanti
