#pragma once

// The account stores of the three engines.

#include "Models/ClaudeProfiles.h"
#include "Models/CodexProfiles.h"
#include "Models/GeminiProfiles.h"
