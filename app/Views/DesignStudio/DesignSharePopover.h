#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirovanti {

class DesignShareController;

// What the share button opens: the explanation and "Create link" while the
// design is not shared; the link with Copy and "Open in browser", the upload
// status, the images left out and "Stop sharing" while it is. Holds no share
// logic: it shows the controller's state and calls share() and stopSharing().
class DesignSharePopover : public QWidget {
public:
    static constexpr int fixedWidth = 340;
    static constexpr int copiedMs = 1500;

    explicit DesignSharePopover(DesignShareController& controller, QWidget* parent = nullptr);

    QAbstractButton* createButton() const { return m_create; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* stopButton() const { return m_stop; }
    // Every text it shows (the link whole).
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    // Where "Create link" is and which link shows, for the end-to-end driver.
    void noteState();
    void copy(const QString& link);
    QWidget* unshared();
    QWidget* shared();

    DesignShareController& m_controller;
    QVBoxLayout* m_column;
    QWidget* m_section = nullptr;
    QLabel* m_failure;
    QAbstractButton* m_create = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_copied = false;
};

} // namespace mirovanti
