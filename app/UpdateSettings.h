#pragma once

#include "update/TNUpdate.h"

struct TNApplication;
struct TNContext;

// The automatic update's addresses, names, key and folders from the identity block, the
// deployment values and the run's folders; the proxy is read from the settings for every request.
TNUpdateSettings UpdateSettingsFor(const TNApplication& identity, TNContext& context);
