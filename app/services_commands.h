// Script commands of the ads and analytics services (pause, resume, rewarded-video, ...).
#pragma once

#include "app/script.h"

namespace busway {

void RegisterServicesCommands(ScriptCommands& commands);

}  // namespace busway
