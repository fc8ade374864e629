#pragma once

#include "core/Foundation/EnumNames.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class Defaults;

// Which side panels each conversation shows beside its chat, and which one
// is wide; kept per conversation under "harnessPanels" in the user defaults.
// Panels share slots: opening one folds the others of its slot. Main thread only.
class HarnessPanels : public QObject {
    Q_OBJECT
public:
    // Declared in slot and list order; `library` is retired and stands for `changes`.
    enum class Panel { orchestrator, library, threads, terminal, browser, phone, editor, tasks, design, changes };

    struct Layout {
        QSet<Panel> open;
        std::optional<Panel> wide;
        QDateTime touched = QDateTime::currentDateTimeUtc();
        friend bool operator==(const Layout&, const Layout&) = default;
    };

    // Layouts beyond this many lose the least recently changed.
    static constexpr qsizetype limit = 400;

    static HarnessPanels& shared();
    // Panels kept in `defaults`, loaded now.
    explicit HarnessPanels(Defaults& defaults, QObject* parent = nullptr);

    static QString label(Panel panel);
    // The symbol's name.
    static QString icon(Panel panel);
    // Every panel offered, in order: all but `library`.
    static QList<Panel> available();
    // The other panels of the slot, in `available` order.
    static QList<Panel> siblings(Panel panel);
    // A panel by its name or a word for it ("diff", "board", "web"); none for anything else.
    static std::optional<Panel> named(const QString& text);

    const QHash<QUuid, Layout>& layouts() const { return m_layouts; }
    // The user-defaults key layouts that could not be read were kept under;
    // said once where the panels are shown, then cleared.
    QString unreadableValue;
    // The conversation's layout, or the default one (nothing open) it has until its first change.
    Layout layout(const QUuid& conversationID) const;
    bool isOpen(Panel panel, const QUuid& conversationID) const;
    bool isWide(Panel panel, const QUuid& conversationID) const;

    // Opens the panel, folds its slot and asks the pane to show it.
    void open(Panel panel, const QUuid& conversationID);
    void setOpen(Panel panel, bool open, const QUuid& conversationID);
    void toggle(Panel panel, const QUuid& conversationID);
    // Wide opens the panel and folds its slot; narrow only clears it.
    void setWide(Panel panel, bool wide, const QUuid& conversationID);
    void forget(const QList<QUuid>& conversationIDs);

    // The same in a project's current conversation; opening makes one when
    // the project has none. False without the project.
    static bool openInCurrentSession(Panel panel, const QUuid& projectID);
    static void closeInCurrentSession(Panel panel, const QUuid& projectID);
    static void toggleInCurrentSession(Panel panel, const QUuid& projectID);
    static bool isOpenInCurrentSession(Panel panel, const std::optional<QUuid>& projectID);

Q_SIGNALS:
    void layoutsChanged();
    void openRequested(mirovanti::HarnessPanels::Panel panel, const QUuid& conversationID);

private:
    void load();
    void save();
    void edit(const QUuid& conversationID, const std::function<void(Layout&)>& change);

    Defaults& m_defaults;
    QHash<QUuid, Layout> m_layouts;
};

template <>
struct EnumNames<HarnessPanels::Panel> {
    using P = HarnessPanels::Panel;
    static constexpr std::pair<P, const char*> table[] = {
        {P::orchestrator, "orchestrator"}, {P::library, "library"}, {P::threads, "threads"}, {P::terminal, "terminal"},
        {P::browser, "browser"},           {P::phone, "phone"},     {P::editor, "editor"},   {P::tasks, "tasks"},
        {P::design, "design"},             {P::changes, "changes"}};
};

} // namespace mirovanti
