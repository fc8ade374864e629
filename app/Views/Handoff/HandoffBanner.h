#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirovanti {

class HandoffInbox;

// The hand-offs teammates sent the person in this project, one row each with
// "Open" and "Dismiss", and the inbox's last failure in red. Shows the inbox
// as it is and keeps nothing of its own; each time it comes into view the
// inbox is asked to refresh.
class HandoffBanner : public QWidget {
public:
    explicit HandoffBanner(HandoffInbox& inbox, QWidget* parent = nullptr);

    // ---- Parts, for tests ---------------------------------------------------------------
    // The rows in order, each named by its hand-off's id.
    QList<QWidget*> rows() const;
    QAbstractButton* openButton(const QString& id) const;
    QAbstractButton* dismissButton(const QString& id) const;
    QLabel* failureLabel() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    QWidget* makeRow(const QString& id);
    void recolor();
    QPalette secondaryPalette() const;

    QPointer<HandoffInbox> m_inbox;
    QVBoxLayout* m_column;
    QHash<QString, QWidget*> m_rows;
    QList<QWidget*> m_order;
    QLabel* m_failure;
};

} // namespace mirovanti
