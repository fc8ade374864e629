#pragma once

// Design folders with recorded jobs and images for the studio's team views,
// and ways to read what those views show.

#include "tests/app/DesignTeam/DesignTeamSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace mirovanti::test {

inline QDateTime at(const char* text)
{
    return *DesignTeamJSON::parseDate(QString::fromLatin1(text));
}

inline DesignJob recordedJob(const char* id, const QString& brief, DesignJob::Status status, const char* created)
{
    DesignJob job;
    job.id = QUuid::fromString(QString::fromLatin1(id));
    job.brief = brief;
    job.name = QStringLiteral("hero");
    job.size = QStringLiteral("landscape");
    job.model = QStringLiteral("codex//");
    job.status = status;
    job.created = at(created);
    return job;
}

inline DesignAsset recordedAsset(const QString& path, const char* created, const QString& prompt = teamBrief)
{
    return DesignAsset {path, prompt, QStringLiteral("codex//"), 1536, 1024, at(created),
                        QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000AA"))};
}

inline void writeJobs(const DesignFolder& design, const std::vector<DesignJob>& jobs)
{
    Json array = Json::array();
    for (const DesignJob& job : jobs)
        array.push_back(job.toJson());
    design.files.write(DesignTeamJSON::encode(array), DesignJobs::file);
}

inline void writeAssets(const DesignFolder& design, const std::vector<DesignAsset>& assets)
{
    Json array = Json::array();
    for (const DesignAsset& asset : assets)
        array.push_back(asset.toJson());
    design.files.write(DesignTeamJSON::encode(array), DesignAssets::file);
}

// The shown labels of the view, in reading order (top to bottom, then left to right).
inline QList<QLabel*> shownLabels(QWidget& view)
{
    QList<QLabel*> labels;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && !label->text().isEmpty())
            labels << label;
    std::stable_sort(labels.begin(), labels.end(), [&](QLabel* a, QLabel* b) {
        const QPoint pa = a->mapTo(&view, QPoint()), pb = b->mapTo(&view, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return labels;
}

inline QStringList shownTexts(QWidget& view)
{
    QStringList texts;
    for (QLabel* label : shownLabels(view))
        texts << label->text();
    return texts;
}

inline QLabel* labelTitled(QWidget& view, const QString& text)
{
    for (QLabel* label : shownLabels(view))
        if (label->text() == text)
            return label;
    return nullptr;
}

// The visible buttons titled so, in reading order.
inline QList<QAbstractButton*> buttonsTitled(QWidget& view, const QString& title)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&view) && button->text() == title)
            buttons << button;
    std::stable_sort(buttons.begin(), buttons.end(), [&](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&view, QPoint()).y() < b->mapTo(&view, QPoint()).y();
    });
    return buttons;
}

inline void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Shows the view and lets the widgets it built on showing appear.
inline void showSettled(QWidget& view)
{
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QApplication::processEvents();
    QApplication::processEvents();
}

inline void openContextMenu(QWidget* widget)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &event);
}

} // namespace mirovanti::test
