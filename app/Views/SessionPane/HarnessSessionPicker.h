#pragma once

// The past sessions of a project in the session pane's popover: filtered by
// engine and search, eight to a page, each reopened, renamed, copied,
// revealed, closed or deleted through the functions its creator gives. It
// owns no data.

#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Views/Sheets/SessionPickerRows.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace mirovanti {

class HarnessSessionPicker : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<SessionRecord> records;
        std::optional<QString> selectedID;
        std::function<bool(const SessionRecord&, const QString&)> matchesSearch;
        std::function<bool(const SessionRecord&)> isResumable;
        std::function<void(const SessionRecord&)> onSelect;
        std::function<void(const SessionRecord&, const QString&)> onRename;
        std::function<void(const SessionRecord&)> onDelete;
        std::function<bool(const SessionRecord&)> canClose;
        std::function<void(const SessionRecord&)> onClose;
        bool canOpenInTerminal = false;
        std::function<void()> onOpenInTerminal;
        std::function<void()> onRescan;
        std::function<void()> dismiss;
        bool isRemote = false;
        RemoteSessionLoading::Phase remotePhase;
        QString remoteHostName = QStringLiteral("server");
        // None: the account label of `SessionPickerLabels`.
        std::function<std::optional<QString>(const SessionRecord&)> profileLabel;
        // Said above the list, by the picker it is made with; later inputs keep it.
        std::optional<QString> notice;
    };
    static constexpr int pageSize = 8;

    explicit HarnessSessionPicker(Inputs inputs, QWidget* parent = nullptr);

    // New records (or anything else of the creator's) keep the picker's own state.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The records the scope, the engine chips and the search keep, in order.
    std::vector<SessionRecord> filtered(SessionPickerScope scope,
                                        const QHash<QString, std::optional<QString>>& labels) const;

    // What the picker shows, for tests and the header.
    QString countText() const;
    QString rangeText() const; // empty without a pager
    int page() const { return m_page; }
    QStringList shownTitles() const;
    QString emptyTitle() const;  // empty while rows show
    QString emptyDetail() const;
    QString noticeText() const; // empty without a notice
    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* engineChip(HarnessProvider provider) const;
    QAbstractButton* previousButton() const;
    QAbstractButton* nextButton() const;
    QAbstractButton* terminalRow() const { return m_terminalRow; }
    QAbstractButton* rescanRow() const { return m_rescanRow; }
    // The row of the shown page with this record id.
    QWidget* row(const QString& id) const;
    // The context menu a row offers, built as its right click builds it.
    QMenu* contextMenu(const QString& id);
    // The rename editor, while one row edits its title.
    QLineEdit* renameField() const;
    QMessageBox* deleteAlert() const;
    const std::vector<EngineSessionHome>& homes() const { return m_homes; }
    // Engine homes are collected each time a local picker comes on screen.
    void collectHomes();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void setPage(int page);
    void pressChip(HarnessProvider provider);
    QHash<QString, std::optional<QString>> labels() const;
    QWidget* makeRow(const SessionRecord& record, const std::optional<QString>& profile, QWidget* parent);
    QWidget* makeEmpty(QWidget* parent) const;
    void startRename(const SessionRecord& record);
    void commitRename();
    void askDelete(const SessionRecord& record);
    QString displayedTitle(const SessionRecord& record) const;

    Inputs m_inputs;
    std::vector<EngineSessionHome> m_homes;
    SessionPickerScope m_scope = SessionPickerScope::sessions;
    QSet<HarnessProvider> m_engines;
    int m_page = 0;
    std::optional<SessionRecord> m_renaming;
    QString m_renameTitle;
    // The next build of the field selects the title, once per rename.
    bool m_renameSelectsTitle = false;
    std::optional<SessionRecord> m_deleting;
    std::vector<SessionRecord> m_shown; // the filtered list of the last rebuild
    QHash<QString, std::optional<QString>> m_shownLabels;

    SessionPickerTitle* m_title;
    QLabel* m_notice = nullptr;
    QHash<HarnessProvider, QAbstractButton*> m_chips;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_pagerDivider;
    QWidget* m_pager;
    QToolButton* m_previous;
    QLabel* m_range;
    QToolButton* m_next;
    SessionActionRow* m_terminalRow = nullptr;
    SessionActionRow* m_rescanRow;
    QPointer<QLineEdit> m_renameField;
    QPointer<QMessageBox> m_deleteAlert;
    QHash<QString, QWidget*> m_rows;
};

} // namespace mirovanti
