/*
 * Asks in a dialog whether the listed files may be pushed with a hand-off, and gives the answer as
 * a future. ask() builds and shows the dialog and returns at once; either button ends the dialog,
 * and its finished signal then fills the promise behind the future.
 */
#include "app/Views/Handoff/HandoffFilesQuestion.h"

#include "app/Style/AppFonts.h"
#include "app/Views/Handoff/HandoffPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mirovanti {

HandoffFilesQuestion::HandoffFilesQuestion(const QList<HandoffChanges::Change>& changes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The window flags above ask for a title bar without a close button. Escape still rejects the
    // dialog, which counts as a no.
    setWindowTitle(QStringLiteral("Hand off thread"));
    setFixedSize(600, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Push new files to the team?"), this);
    title->setFont(systemFont(15, QFont::DemiBold));
    layout->addWidget(title);
    auto* explanation = new QLabel(QStringLiteral("The hand-off commit holds every file below and is pushed to the "
                                                  "repository's origin. Files marked new are not in git yet."),
                                   this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(explanation);

    m_files = new QTreeWidget(this);
    m_files->setColumnCount(2);
    m_files->setHeaderHidden(true);
    m_files->setRootIsDecorated(false);
    m_files->setSelectionMode(QAbstractItemView::NoSelection);
    m_files->setFocusPolicy(Qt::NoFocus);
    for (const HandoffChanges::Change& change : changes) {
        auto* row = new QTreeWidgetItem(m_files, {change.path, change.isNew ? QStringLiteral("New") : QString()});
        row->setFont(0, monospacedFont(10));
        // The column may be too narrow for a long path, so the tooltip holds all of it.
        row->setToolTip(0, change.path);
        if (change.isNew) {
            row->setFont(1, systemFont(11, QFont::DemiBold));
            row->setForeground(1, QColor(0xff, 0x95, 0x00));
        }
    }
    // The last column would otherwise take the spare width; here it goes to the paths, and the
    // mark's column is as wide as its content.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_files->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(m_files, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a dialog are auto-default unless told otherwise. With both turned off, Return
    // picks neither.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_push = new QPushButton(QStringLiteral("Push these files"), this);
    // Pushing is never the default: Return alone must not publish new files.
    m_push->setAutoDefault(false);
    buttons->addWidget(m_push);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_push, &QPushButton::clicked, this, &QDialog::accept);
}

QFuture<bool> HandoffFilesQuestion::ask(const QList<HandoffChanges::Change>& changes)
{
    auto* question = new HandoffFilesQuestion(changes, QApplication::activeWindow());
    // Nobody keeps a pointer to the dialog, so it deletes itself once closed.
    question->setAttribute(Qt::WA_DeleteOnClose);
    placeHandoffDialog(*question);
    // QPromise can be moved but not copied, so a shared pointer lets the handler hold it after
    // this function returns. If the dialog is destroyed without finishing, the promise goes with
    // it and the future is cancelled without a result.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    connect(question, &QDialog::finished, question, [promise](int result) {
        // Accepted gives true; Cancel and Escape both give false.
        promise->addResult(result == QDialog::Accepted);
        promise->finish();
    });
    question->show();
    question->activateWindow();
    return promise->future();
}

} // namespace mirovanti
