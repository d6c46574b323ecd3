#pragma once

#include "update/TNUpdate.h"

struct TNApplication;
struct TNContext;

// The automatic update's addresses, names, key and folders from the identity block, the
// deployment values and the run's folders; the proxy is read from the settings for every request.
TNUpdateSettings UpdateSettingsFor(const TNApplication& identity, TNContext& context);

// The menu item "Povolit automatickou aktualizaci": the setting turned over, the item's tick
// following it and the warning that the change applies after a restart. Returns the new value.
bool PovolitAutomatickouAktualizaciClick(TNContext& context);
// The item's tick from the setting.
void ShowAutomaticUpdateTick(TNContext& context);
