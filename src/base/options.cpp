// The run's settings and counters.
#include "base/options.h"

#include "base/shortcuts.h"

Options_State Options;
Pass_State Pass;
Shortcut_State Shortcuts;
Listing_State Listing;
