#pragma once

// The pieces the session pickers share: the title line, the action rows,
// the monogram row, the notice of the list's file, the scopes a picker lists and a record's account label.

#include "core/Foundation/EnumNames.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/Sessions/SessionRecord.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace mirovanti {

// Which kind of record a picker lists.
enum class SessionPickerScope { sessions, threads, agents, all };

template <>
struct EnumNames<SessionPickerScope> {
    static constexpr std::pair<SessionPickerScope, const char*> table[] = {
        {SessionPickerScope::sessions, "sessions"},
        {SessionPickerScope::threads, "threads"},
        {SessionPickerScope::agents, "agents"},
        {SessionPickerScope::all, "all"},
    };
};

// Whether the scope admits the record; a host's records count agents by their kind.
bool sessionPickerScopeIncludes(SessionPickerScope scope, const SessionRecord& record, bool remote);

namespace SessionPickerLabels {

// The account a record's session belongs to, from its resolved home and
// what the record says; none when nothing names one.
std::optional<QString> profileLabel(const SessionRecord& record,
                                    const std::optional<EngineSessionHomes::Resolved>& resolved);
// The same, resolving against the homes bound by `BoundHomes`, else every
// engine's homes on this machine.
std::optional<QString> profileLabel(const SessionRecord& record);

// While alive, `profileLabel(record)` on this thread resolves against these
// homes instead of listing them for each record.
class BoundHomes {
public:
    explicit BoundHomes(const std::vector<EngineSessionHome>& homes);
    ~BoundHomes();
    BoundHomes(const BoundHomes&) = delete;
    BoundHomes& operator=(const BoundHomes&) = delete;

private:
    const std::vector<EngineSessionHome>* m_previous;
};

} // namespace SessionPickerLabels

// What a session list says of its file once (records it keeps, a file it
// could not open): plain text in orange, as the notices of such files read.
QLabel* sessionListNotice(const QString& text, QWidget* parent);

// "Sessions" and a detail at the trailing edge.
class SessionPickerTitle : public QWidget {
public:
    explicit SessionPickerTitle(QString detail, QWidget* parent = nullptr);
    const QString& detail() const { return m_detail; }
    void setDetail(QString detail);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_detail;
};

// A chromeless row with a symbol and a title, lit while hovered.
class SessionActionRow : public QAbstractButton {
public:
    SessionActionRow(const QString& title, QString systemImage, std::function<void()> perform,
                     QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_systemImage;
    bool m_hovered = false;
};

// A session as a row with a coloured monogram; the trailing view lies
// outside the row's button and is told when the pointer is over the row.
class SessionPickerRow : public QWidget {
public:
    struct Content {
        QString id;
        QString title;
        QString detail;
        std::optional<QString> badge;
        bool isActive = false;
        std::function<void()> action;
        // Made once; called again with the hover flag on every change of it.
        std::function<QWidget*(QWidget* parent)> trailing;
        std::function<void(QWidget* trailing, bool hovered)> updateTrailing;
    };

    explicit SessionPickerRow(Content content, QWidget* parent = nullptr);

    // Sums the id's code points (wrapping) into the row palette.
    static QColor tint(const QString& id, const QPalette& palette);
    // The first letter or number of the title, upper-cased; "•" when none.
    static QString initial(const QString& title);

    bool isHovered() const { return m_hovered; }
    QColor fill() const;
    QAbstractButton* mainButton() const { return m_button; }
    QWidget* trailingView() const { return m_trailing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);

    Content m_content;
    QAbstractButton* m_button;
    QWidget* m_trailing = nullptr;
    bool m_hovered = false;
};

} // namespace mirovanti
