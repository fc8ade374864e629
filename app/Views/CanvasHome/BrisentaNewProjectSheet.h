#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace mirovanti {

class ActionButton;
class CanvasElidedLabel;

// The home's sheet for a new canvas project: its name, the folder it goes
// in, and a preview of the folder that "Create" makes.
class BrisentaNewProjectSheet : public QDialog {
    Q_OBJECT
public:
    BrisentaNewProjectSheet(std::function<std::optional<QString>(const QString&)> chooseFolder, QWidget* parent);

    QString name() const;
    const std::optional<QString>& location() const { return m_location; }
    // `location` + "/" + the slug of the name; none until both are there.
    std::optional<QString> folder() const;
    QLineEdit* nameField() const { return m_name; }
    ActionButton* createButton() const { return m_create; }
    QAbstractButton* chooseButton() const { return m_choose; }
    ActionButton* cancelButton() const { return m_cancel; }
    CanvasElidedLabel* locationLine() const { return m_locationLine; }
    CanvasElidedLabel* preview() const { return m_preview; }

Q_SIGNALS:
    void createRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    // Where its buttons are in its window, for a driver from outside.
    void noteControls();

    std::function<std::optional<QString>(const QString&)> m_chooseFolder;
    std::optional<QString> m_location;
    QLineEdit* m_name;
    CanvasElidedLabel* m_locationLine;
    CanvasElidedLabel* m_preview;
    QAbstractButton* m_choose;
    ActionButton* m_cancel;
    ActionButton* m_create;
};

} // namespace mirovanti
