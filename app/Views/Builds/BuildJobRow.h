#pragma once

#include "core/Agent/BuildJob.h"
#include "app/Models/Project.h"

#include <QAbstractButton>
#include <QWidget>
#include <optional>

class QLabel;

namespace mirovanti {

class ActivityMarkView;
class BuildTextButton;
class ComposerText;

// The CPU use of one running job in percent of one core ("87%"), empty
// without a sample; follows the samples as they are published.
class BuildJobCPULabel : public QWidget {
    Q_OBJECT
public:
    BuildJobCPULabel(BuildJobUsage& usage, QString id, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BuildJobUsage& m_usage;
    QString m_id;
};

// One job of the Builds & tests panel: a card whose two summary lines open or
// close its details (full command, folder, pid and conversation, why it waits,
// its jobs and priority, "Open project" and "Stop").
class BuildJobRow : public QWidget {
    Q_OBJECT
public:
    BuildJobRow(const BuildJob& job, const std::optional<Project>& project, BuildJobUsage& usage, int queuePosition,
                bool expanded, QWidget* parent = nullptr);

    const BuildJob& job() const { return m_job; }
    QAbstractButton* summaryButton() const { return m_summary; }
    // What the two summary lines and the details show, line by line.
    QString projectLabel() const;
    QString elapsedLabel() const;
    QString argumentsLabel() const;
    // "queued #N" for a waiting job; empty for a running one.
    QString queueLabel() const;
    BuildJobCPULabel* cpuLabel() const { return m_cpu; }
    QStringList detailLines() const;
    BuildTextButton* openButton() const { return m_open; }
    BuildTextButton* stopButton() const { return m_stop; }
    // Moves the elapsed clock on.
    void refreshClock();

    // The thread label: its name, else its id, else "Unknown session".
    static QString threadLabel(const BuildJob& job);

Q_SIGNALS:
    void toggled();
    void openRequested();
    void stopRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeDetails();
    void colourSpinner();

    BuildJob m_job;
    std::optional<Project> m_project;
    QAbstractButton* m_summary;
    ComposerText* m_projectLabel;
    ComposerText* m_elapsed;
    ComposerText* m_arguments;
    ComposerText* m_queue = nullptr;
    ActivityMarkView* m_spinner = nullptr;
    BuildJobCPULabel* m_cpu = nullptr;
    QList<QLabel*> m_details;
    BuildTextButton* m_open = nullptr;
    BuildTextButton* m_stop = nullptr;
};

} // namespace mirovanti
