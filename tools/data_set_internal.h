// What the data-set tools' files share.
#pragma once
#include <string>
#include <string_view>

#include "storage/status.h"

namespace tools {

// "(Error #N)", as the messages show a status.
std::string StatusText(storage::Status status);
// What a status means, in a few words ("no such file").
std::string_view WordsOf(storage::Status status);
// The status in words and by its number: "(no such file, Error #2)".
std::string CauseText(storage::Status status);

}  // namespace tools
