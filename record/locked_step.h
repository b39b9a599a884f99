// The locked step shared by the read and write sides: lock (wait), the operation only
// when the lock was granted, unlock always; the first non-zero status of the three.
//   EngineStatus st = LockRecord(*Table, n, 1, LockWait);
//   if (st == StatusOk) st = <operation>;
//   st = EndLockedStep(st, LockRecord(*Table, n, 1, LockRelease));
#pragma once
#include "storage/engine_status.h"

// The unlock's status counts only when the step had none yet.
inline EngineStatus EndLockedStep(EngineStatus status, EngineStatus unlockStatus) {
  return status != StatusOk ? status : unlockStatus;
}
