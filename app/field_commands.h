// Script commands that read declared fields by name and wait for any expectation to hold:
// expect-field, print-field and wait-until.
#pragma once

#include "app/script.h"

namespace busway {

void RegisterFieldCommands(ScriptCommands& commands);

}  // namespace busway
