// What the data-set tools' files share.
#pragma once
#include <string>

#include "storage/status.h"

// "(Error #N)", as the messages show a status.
std::string StatusText(storage::Status status);
