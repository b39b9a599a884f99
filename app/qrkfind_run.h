// The find-only program as a function, so that tests run it in-process.
#pragma once
#include "app/start_up.h"
#include "functions/session.h"

// As RunQrk with the find-only edition: the menu offers only find and exit. The same
// exit statuses.
int RunQrkFind(Session& session, const StartOptions& options = {});
