#pragma once

// The one way in to the engines' sign-in sheets: the sheet of an engine for
// one of its accounts, ready to be opened over a window. It signs the account
// in through the engine's own login (Claude and Codex by their login
// commands, agy in a terminal) and confirms it through the account's store.

#include "core/Harness/HarnessProvider.h"

#include <QUuid>
#include <functional>

class QDialog;
class QWidget;

namespace mirovanti {

// The sheet for the account with that id in the engine's shared store (an
// unknown id is the Default account), parented to `parent`; open() it. It
// deletes itself once closed. `onSuccess` runs once when agy has signed in.
QDialog* makeSignInSheet(HarnessProvider engine, const QUuid& profileID, QWidget* parent,
                         std::function<void()> onSuccess = {});

} // namespace mirovanti
