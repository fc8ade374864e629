#pragma once

// A role model whose roles live in memory, with engines switched on and off
// by the test, and drags of a role from a source the test names (the
// offscreen platform has no drag and drop of its own).

#include "app/Engines/BrainModel.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Views/Brain/BrainRoleDrag.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <set>

namespace mirovanti::test {

inline const ThreadRole claudeOpus {HarnessProvider::claude, QStringLiteral("opus"), {}};
inline const ThreadRole codexDefault {HarnessProvider::codex, {}, {}};
inline const ThreadRole geminiFlash {HarnessProvider::gemini, QStringLiteral("gemini-3.8-flash-high"), {}};

inline QString rolePayload(const ThreadRole& role)
{
    return QStringLiteral("mirovanti-role:") + role.stored();
}

class MemoryBrain {
public:
    explicit MemoryBrain(std::vector<ThreadRole> roster = {claudeOpus, codexDefault, geminiFlash})
    {
        clearStandardDefaults();
        EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> {}));
        for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
            roles[kind] = kind == ThreadKind::build ? codexDefault : claudeOpus;
        model = std::make_unique<BrainModel>(
            QUuid::createUuid(), std::move(roster),
            BrainModel::Behaviours {
                .read = [this](ThreadKind kind) { return roles.at(kind); },
                .write = [this](const ThreadRole& role, ThreadKind kind) { roles[kind] = role; },
                .enabled = [this](HarnessProvider provider) { return !off.contains(provider); },
                .announce = [] {},
                .agyOnly = [this] { return agy; },
                .setAgyOnly = [this](bool on) { agy = on; },
                .applyMainRole = [this](const ThreadRole&) { return mainRefuses; },
            });
    }
    ~MemoryBrain()
    {
        model.reset();
        test::installSignedInEngines();
        clearStandardDefaults();
    }

    std::map<ThreadKind, ThreadRole> roles;
    std::set<HarnessProvider> off;
    bool agy = false;
    // What the main conversation answers a role it is given.
    std::optional<QString> mainRefuses;
    std::unique_ptr<BrainModel> model;
};

// Drags `text` from `source` over `points` of `target` and drops it on the
// last one, as the platform would deliver it; answers whether the drop was
// taken and whether the target took the drag at each point.
struct DragResult {
    bool entered = false;
    std::vector<bool> moves;
    bool dropped = false;
};
inline DragResult dragAndDrop(const QObject* source, const QString& text, QWidget& target, std::vector<QPointF> points,
                              bool drop = true)
{
    BrainDragSourceOverride from(source);
    QMimeData mime;
    mime.setText(text);
    DragResult result;
    QDragEnterEvent enter(points.front().toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&target, &enter);
    result.entered = enter.isAccepted();
    if (!result.entered)
        return result;
    for (const QPointF point : points) {
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        QApplication::sendEvent(&target, &move);
        result.moves.push_back(move.isAccepted());
    }
    if (!drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&target, &leave);
        return result;
    }
    QDropEvent dropEvent(points.back(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    dropEvent.ignore();
    QApplication::sendEvent(&target, &dropEvent);
    result.dropped = dropEvent.isAccepted();
    return result;
}

} // namespace mirovanti::test
