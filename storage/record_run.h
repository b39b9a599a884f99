// Reading a run of consecutive records in one transfer: the find walk reads its records
// this way, under one record lock that covers the whole run (LockRecord with a count).
#pragma once
#include <cstdint>

#include "storage/engine_status.h"

struct TableHandle;

// Reads count records from n (a whole number; n + count - 1 <= recordCount, count >= 1)
// into buffer, which holds count * record length bytes and is zero-filled first; one
// positioned read. got := the whole records read. 506 when not open (buffer untouched);
// 502 when the run does not lie inside 1..recordCount (nothing read, got 0); the read's
// status otherwise: 100 when the file ends inside the run, got then says how many of the
// records came whole. Sets lastRecord to the run's last record when the read is made.
// The caller holds the record lock of the run.
EngineStatus ReadRecordRun(TableHandle& table, RecordNumber n, int32_t count, uint8_t* buffer,
                           int32_t& got);
