// What the data-set tools' files share.
#pragma once
#include <string>
#include <string_view>

#include "storage/file_system.h"
#include "storage/status.h"

namespace tools {

// "(Error #N)", as the messages show a status.
std::string StatusText(storage::Status status);
// What a status means, in a few words ("no such file").
std::string_view WordsOf(storage::Status status);
// The status in words and by its number: "(no such file, Error #2)".
std::string CauseText(storage::Status status);

// What a journal the programs do not use (storage::ForeignJournalOwner, the journal beside
// dataFile, of owner) means, said after its name: whose it is, why it is not used, and
// what to do, whether a save waits in it or not.
std::string ForeignJournalText(storage::FileSystem& files, std::string_view dataFile,
                               uint32_t owner);

}  // namespace tools
