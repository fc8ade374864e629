#pragma once

// The Changes panel's body: the pull-request header with its merge and create
// confirmations (or why GitHub cannot be used), the four tabs with their
// counts and the refresh control, the error banner, the note of a merge or
// rebase in progress and the selected tab. It
// shows a snapshot and acts only through the callbacks its host gives.

#include "app/Changes/ChangesPanelData.h"
#include "app/Views/Changes/ChangesFileList.h"

#include <QWidget>
#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace mirovanti {

class ChangesChecks;
class ChangesReview;

enum class ChangesTab { allFiles, changes, checks, review };
template <> struct EnumNames<ChangesTab> {
    static constexpr std::pair<ChangesTab, const char*> table[] = {
        {ChangesTab::allFiles, "All files"},
        {ChangesTab::changes, "Changes"},
        {ChangesTab::checks, "Checks"},
        {ChangesTab::review, "Review"},
    };
};

class ChangesPanelContent : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> refresh;
        std::function<void()> clearError;
        std::function<void()> settings;
        std::function<void()> merge;
        std::function<void()> createPR;
        ChangesDiffLoader diff;
        std::function<QFuture<void>(const PRCheck&)> loadLog;
        std::function<void(const PRCheck&)> sendCheck;
        std::function<void(const PRReviewComment&)> sendComment;
        // Writes the model's merge method.
        std::function<void(MergeMethod)> setMergeMethod;
    };

    // What the person looks at: the tab, the open diff and how far each list is scrolled.
    struct Place {
        ChangesTab tab = ChangesTab::changes;
        std::optional<QString> expandedFile;
        int treeScroll = 0;
        int fileScroll = 0;
        int diffScroll = 0; // the open diff's own lines
    };

    ChangesPanelContent(Actions actions, ChangesTab tab, MergeMethod mergeMethod, QWidget* parent = nullptr);
    ~ChangesPanelContent() override;

    void setData(ChangesPanelData data);
    const ChangesPanelData& data() const { return m_data; }
    ChangesTab tab() const { return m_tab; }
    void setTab(ChangesTab tab);
    void setMergeMethod(MergeMethod method);
    MergeMethod mergeMethod() const { return m_mergeMethod; }
    const std::optional<QString>& expandedFile() const { return m_expandedFile; }
    Place place() const;
    void restore(const Place& place);
    bool isConfirmingMerge() const { return m_confirmingMerge; }
    bool isConfirmingCreate() const { return m_confirmingCreate; }

    // The number a tab shows, if any.
    static std::optional<int> count(ChangesTab tab, const ChangesPanelData& data);

    ChangesFileList* treeList() const { return m_treeList; }
    ChangesFileList* fileList() const { return m_fileList; }
    ChangesChecks* checksView() const { return m_checks; }
    ChangesReview* reviewView() const { return m_review; }

Q_SIGNALS:
    // A tab button was pressed (the host keeps the selection).
    void tabChanged(ChangesTab tab);

private:
    void rebuildTop();
    void rebuildTabs();
    void rebuildError();
    void rebuildOperation();
    void showTab();
    QWidget* confirmMerge();
    QWidget* confirmCreate();

    Actions m_actions;
    ChangesPanelData m_data;
    ChangesTab m_tab;
    MergeMethod m_mergeMethod;
    std::optional<QString> m_expandedFile;
    bool m_confirmingMerge = false;
    bool m_confirmingCreate = false;
    bool m_treeCurrent = false; // the tree list holds the snapshot's tree

    QVBoxLayout* m_top;
    QWidget* m_tabRow = nullptr;
    QWidget* m_error = nullptr;
    QWidget* m_operation = nullptr;
    QVBoxLayout* m_column;
    QStackedWidget* m_pages;
    ChangesFileList* m_treeList;
    ChangesFileList* m_fileList;
    ChangesChecks* m_checks;
    ChangesReview* m_review;
    QWidget* m_placeholder = nullptr;
};

} // namespace mirovanti
