#pragma once

#include "core/Brisenta/BrisentaIndex.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirovanti {

// The sheet that shows what the design agent will remember of a canvas: the
// decisions and feedback of its design memory, a search over everything the
// memory holds as the person types, and forgetting a remembered item. Every
// opening brings the memory up to date first; nothing here shows an error.
class BrisentaMemoryPanel : public QDialog {
    Q_OBJECT
public:
    BrisentaMemoryPanel(const QString& designDir, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QLabel* statusLine() const { return m_status; }
    QPushButton* doneButton() const { return m_done; }
    // The rows shown, top to bottom, or the one line saying there are none.
    QWidget* list() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();
    void runSearch();
    void showList();
    void forget(const QString& chunkID);
    void recolour();

    const QString m_designDir;
    std::vector<BrisentaMemoryHit> m_hits;
    std::vector<BrisentaMemoryHit> m_memories;
    BrisentaIndexStatus m_indexStatus;
    QLabel* m_title;
    QLineEdit* m_search;
    QLabel* m_status;
    QPushButton* m_done;
    QWidget* m_list;
    QVBoxLayout* m_rows;
};

} // namespace mirovanti
