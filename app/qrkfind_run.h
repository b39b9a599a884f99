// The find-only program as a function, so that tests run it in-process, and its menu.
#pragma once
#include "app/menu.h"
#include "app/start_up.h"
#include "functions/session.h"
#include "functions/user_functions.h"

namespace app {

// qrkfind's menu: the find and the exit alone. Its table names no function that writes, so
// the program links none.
// clang-format off
constexpr MenuEntry QrkFindMenu[] = {
    {FindKeys, FindLine, FindLabel, 7, functions::FindFunction},
    {ExitKeys, ExitLine, ExitLabel, 9, nullptr},
};
// clang-format on

// As RunQrk with the find-only edition and QrkFindMenu. The same exit statuses.
int RunQrkFind(functions::Session& session, const StartOptions& options = {});

}  // namespace app
