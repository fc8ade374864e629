#pragma once

#include <QAbstractButton>

namespace mirovanti {

// One tab of a workspace's tab strips (sessions, browser pages): its title on
// a rounded fill while selected or hovered, with a dot for unseen output.
class WorkspaceTabButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit WorkspaceTabButton(const QString& title, QWidget* parent = nullptr);

    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_marked = false;
};

} // namespace mirovanti
