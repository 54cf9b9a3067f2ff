#pragma once

namespace klusvel {

/// Reads section "SYNC" of the settings file into SyncDevs (globals.h): the name of this desktop
/// (default "Kantoor") and of the ten devices, and whether each device receives uploads. The
/// desktop's own "ACT0" is not read back: it has no effect.
void Init_Sync();

/// Writes the 22 keys "DEV0".."DEV10" and "ACT0".."ACT10" from SyncDevs, in that order, pair by
/// pair. Throws Error("Unable to write to <path>") at the first key that can't be written; the keys
/// before it stay written.
void Save_Sync();

} // namespace klusvel
