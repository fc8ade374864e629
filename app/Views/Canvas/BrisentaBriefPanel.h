#pragma once

#include "app/Brisenta/BrisentaProjects.h"
#include "core/Foundation/NewestAnswer.h"

#include <QDialog>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mirovanti {

class CanvasElidedLabel;

// The sheet in which a person writes the canvas project's brief and picks
// the reference codebase. Both are read off the window's thread; the editor
// takes typing once the brief is in. The brief is written whenever the sheet
// closes after it was in ("Done" closes it), the codebase as it is chosen or
// cleared; both off the window's thread, in turn with the canvas's other
// file work.
// A brief that exists but could not be read is never written over unless the
// person typed, and then set aside first.
class BrisentaBriefPanel : public QDialog {
    Q_OBJECT
public:
    BrisentaBriefPanel(const BrisentaProject& project, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* chooseButton() const { return m_choose; }
    CanvasElidedLabel* codebaseLine() const { return m_codebaseLine; }
    QLabel* savedLabel() const { return m_saved; }
    // Says that the brief on disk could not be read; hidden otherwise.
    QLabel* notice() const { return m_notice; }

    void done(int result) override;

Q_SIGNALS:
    // The brief is in the editor, which takes typing from now on.
    void briefIn();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void read();
    void save();
    void storeCodebase();
    void showCodebase();
    void chooseCodebase();
    void recolour();

    const BrisentaProject m_project;
    std::optional<QString> m_codebase;
    NewestAnswer m_codebaseAnswers;
    // The brief on disk could not be read, and nothing typed replaced it yet.
    bool m_unreadable = false;
    bool m_typed = false;
    QLabel* m_title;
    QLabel* m_hint;
    QLabel* m_notice;
    QPlainTextEdit* m_editor;
    QLabel* m_codebaseCaption;
    CanvasElidedLabel* m_codebaseLine;
    QPushButton* m_done;
    QPushButton* m_clear;
    QPushButton* m_choose;
    QLabel* m_saved;
};

} // namespace mirovanti
