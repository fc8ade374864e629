#pragma once

// A project's settings on the phone: its git state, activity and engine
// accounts, and the account of its current conversation or of the whole
// project changed as on the desktop.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneRequest.h"

#include <QFuture>
#include <QHash>
#include <QUuid>
#include <optional>

namespace mirovanti {
struct EngineUsageState;
struct Project;
} // namespace mirovanti

namespace mirovanti::PhoneProjectSettings {

// The project "project" names: its upper-case id or its name, first in store order.
const Project* project(const PhoneRequest& request);
// "project/settings": the project's branch and uncommitted count (null when
// git fails on its host), its activity and each engine's accounts.
QFuture<PhoneResponse> settings(const PhoneRequest& request);
// The settings answer; `claudeUsage`, when given, stands for the Claude
// accounts' usage limits as the store knows them.
Json payload(const Project& project, const std::optional<QString>& branch, const std::optional<qint64>& dirty,
    const QHash<QUuid, EngineUsageState>* claudeUsage = nullptr);

// "project/profile": {"ok": true} once the switch has started; its outcome
// shows on the desktop.
PhoneResponse changeProfile(const PhoneRequest& request);

} // namespace mirovanti::PhoneProjectSettings
