#pragma once

#include "app/Views/Sheets/SheetOverlay.h"

#include <QObject>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QAbstractButton;
class QProgressBar;

namespace mirovanti {

class ProjectStore;
class SwitchButton;

// The card that makes a folder on this machine a project: a new folder
// (optionally a git repository) inside a chosen location, or existing folders.
class AddLocalProjectSheet : public QWidget {
    Q_OBJECT
public:
    AddLocalProjectSheet(ProjectStore& store, std::optional<QUuid> areaID, QString location,
        std::function<void()> close, QWidget* parent = nullptr);

    QString name() const;
    void setName(const QString& name);
    const QString& location() const { return m_location; }
    void setLocation(const QString& location);
    bool initializeGit() const;
    void setInitializeGit(bool on);
    bool isCreating() const { return m_creating; }
    // The text of the message block; empty when there is none.
    QString message() const;

    void chooseLocation();
    void openExisting();
    void openThisFolderInstead();
    void create();

    QLineEdit* nameField() const { return m_name; }
    QAbstractButton* createButton() const { return m_create; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* openInsteadButton() const { return m_openInstead; }
    QLabel* previewLabel() const { return m_preview; }

Q_SIGNALS:
    // A creation ended, successfully or not.
    void creationFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void noteOpenExisting();

    void refresh();
    void finishCreating(const std::optional<QString>& error);

    ProjectStore& m_store;
    std::optional<QUuid> m_areaID;
    QString m_location;
    std::function<void()> m_close;
    bool m_creating = false;
    std::optional<QString> m_error;
    QLineEdit* m_name;
    QLabel* m_locationLabel;
    QLabel* m_preview;
    QWidget* m_messageBlock;
    QLabel* m_message;
    QAbstractButton* m_openInstead;
    QAbstractButton* m_openExisting;
    SwitchButton* m_git;
    QProgressBar* m_progress;
    QAbstractButton* m_cancel;
    QAbstractButton* m_create;
};

// The card over the main window while the store presents it.
class AddLocalProjectOverlay : public SheetOverlay {
public:
    AddLocalProjectOverlay(ProjectStore& store, QWidget* host);

    AddLocalProjectSheet* sheet() const { return static_cast<AddLocalProjectSheet*>(SheetOverlay::sheet()); }
};

} // namespace mirovanti
