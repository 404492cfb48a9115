/*
 * Gives the shared settings record its storage.
 */
#include "settings.h"

// Static, so zeroed before main: empty texts, render mode 0.
hh_settings_t hh_settings;
