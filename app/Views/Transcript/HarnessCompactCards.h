/*
 * Two widgets fed from one Values struct each, which report the person's choices through the
 * std::function members in it. The owner passes a struct to the constructor and a whole new one to
 * setValues, which has no partial form, so a field or callback left out arrives as its default.
 * Both cards give their own height for the width they are offered.
 */
#pragma once

// The two compaction cards of the transcript: the offer to move the older
// part of a long conversation to the archive, and the block that stands for
// the archived part once it has been compacted, paging archived rows back in.

#include "core/Models/TintColor.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace mirovanti {

class ComposerText;

class CompactOfferCard : public QWidget {
    Q_OBJECT
public:
    struct Values {
        TintColor tint = TintColor::blue;
        int rootRows = 0;
        // A 64-bit count, as an int stops at 2,147,483,647 bytes, just under 2 GiB.
        qint64 bytes = 0;
        int keepRows = 120;
        // An absent value differs from an empty string, so test the optional before reading it.
        std::optional<QString> engineName;
        bool engineCompacts = true;
        bool nativeCompaction = false;
        bool isCompacting = false;
        std::optional<QString> unavailableReason;
        std::optional<QString> message;
        std::function<void()> onCompact;
        std::function<void()> onLater;
    };

    explicit CompactOfferCard(Values values, QWidget* parent = nullptr);
    void setValues(Values values);

    QAbstractButton* compactButton() const { return m_compact; }
    QAbstractButton* laterButton() const { return m_later; }
    QString sizeText() const;
    QString engineText() const;
    // The message or the reason shown under the description; empty when neither.
    QString noticeText() const;

    // Parent layouts ask heightForWidth only when this is true, so the two overrides belong
    // together.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the width as an argument, so the place of the card can be asked for a width the widget
    // does not have yet.
    QRect cardRect(int width) const;

    Values m_values;
    // These pointers have no initialisers, so the constructor must set them before an accessor can
    // return one.
    QWidget* m_card;
    ComposerText* m_notice;
    ComposerText* m_size;
    ComposerText* m_engine;
    QAbstractButton* m_later;
    QAbstractButton* m_compact;
};

class EarlierConversationBlock : public QWidget {
    Q_OBJECT
public:
    struct Values {
        TintColor tint = TintColor::blue;
        int archivedRows = 0;
        int archivedUserTurns = 0;
        int archivedToolCalls = 0;
        qint64 archivedBytes = 0;
        QDateTime compactedAt;
        QString summary;
        int loadedCount = 0;
        bool hasMore = false;
        bool isLoading = false;
        int step = 60;
        std::function<void()> onShowEarlier;
        std::function<void()> onCollapse;
    };

    explicit EarlierConversationBlock(Values values, QWidget* parent = nullptr);
    void setValues(Values values);

    QAbstractButton* showEarlierButton() const { return m_showEarlier; }
    QAbstractButton* collapseButton() const { return m_collapse; }
    QWidget* summaryView() const { return m_summary; }
    bool isSummaryExpanded() const { return m_summaryExpanded; }
    QString statisticsText() const;
    QString compactedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Values m_values;
    // Held outside Values, so a new struct from the owner carries no open or closed state for the
    // summary.
    bool m_summaryExpanded = false;
    ComposerText* m_statistics;
    QWidget* m_summary;
    QAbstractButton* m_showEarlier;
    QAbstractButton* m_collapse;
    ComposerText* m_compacted;
};

} // namespace mirovanti
