#pragma once

// Asked before a hand-off commit that adds files not yet in git: every path
// the commit will hold, the new ones marked, and nothing pushed until the
// person chooses "Push these files".

#include "app/Handoff/HandoffChanges.h"

#include <QDialog>
#include <QFuture>

class QPushButton;
class QTreeWidget;

namespace mirovanti {

class HandoffFilesQuestion : public QDialog {
    Q_OBJECT
public:
    explicit HandoffFilesQuestion(const QList<HandoffChanges::Change>& changes, QWidget* parent = nullptr);

    // Shown over the active window, or centred; true once the person approved.
    static QFuture<bool> ask(const QList<HandoffChanges::Change>& changes);

    QTreeWidget* files() const { return m_files; }
    QPushButton* pushButton() const { return m_push; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QTreeWidget* m_files;
    QPushButton* m_push;
    QPushButton* m_cancel;
};

} // namespace mirovanti
