#pragma once

// The account stores of the three engines.

#include "app/Models/ClaudeProfiles.h"
#include "app/Models/CodexProfiles.h"
#include "app/Models/GeminiProfiles.h"
