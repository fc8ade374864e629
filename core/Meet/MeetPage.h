#pragma once

#include "core/Foundation/Json.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// One interactive element of a page snapshot: "e7 link \"Pricing\" → …".
struct PageControl {
    // Valid for its snapshot only.
    QString ref;
    QString role;
    // May be empty.
    QString name;
    // The whole snapshot line, with its trailing marks.
    QString line;
    bool operator==(const PageControl&) const = default;
};

// How a meeting reads the browser bridge's page snapshots and replies, and
// finds the element the agent names. Pure, any thread.
namespace MeetPage {

// The controls of a snapshot tree, in line order; other lines are dropped.
std::vector<PageControl> controls(const QString& tree);
// By ref first, then by name: equal, containing what was said, contained in
// it (names over 2 characters); among several, the first with a preferred role.
std::optional<PageControl> control(const QString& said, const std::vector<PageControl>& controls,
    const QSet<QString>& preferred);
// "ref", and the snapshot's "version" when it has one, so the bridge refuses
// an action on a page snapshotted again since.
Json acting(const PageControl& control, const Json& snapshot);
// The failure a bridge reply reports; none for a reply that is no failure.
std::optional<QString> browserError(const Json& reply);
// "Title (host)", either alone, or "a blank page".
QString pageLine(const Json& reply);
// A password or sign-in code field, which the meeting never types into.
bool isSecretField(const PageControl& control);

} // namespace MeetPage
} // namespace mirovanti
