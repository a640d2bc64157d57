// ConfigModes: the three configuration modes of the engine and sets of them. A session's
// mode set limits every alias call: persistent aliases live in zde.cfg, session aliases in
// the process only, virtual aliases are the data sources another layer supplies.
#pragma once

#include "platform/EnumSet.h"

enum TConfigMode { cmVirtual, cmPersistent, cmSession };

using TConfigModes = TEnumSet<TConfigMode>;

// Every mode: the session's mode unless a caller limits it.
constexpr TConfigModes AllConfigModes() {
  return {cmVirtual, cmPersistent, cmSession};
}

const char* ConfigModeName(TConfigMode mode);
