#pragma once
// Reading back what a device slot holds: the session rows of one device day for the session
// information tree, with the filter rebuilt from the record's filter bytes, and the state of
// a device session (source, microphone).

#include <optional>

#include "Data_def.h"
#include "GridData.h"
#include "HID_Msg.h"

namespace velquin {

/// The filter of a session record (flags byte and P1-P3) with the filter kind it was written
/// as; nullopt for a kind the program never writes.
struct TDeviceFilter {
    TFilterParams Params;
    int Mode = 0;
};
std::optional<TDeviceFilter> FilterFromDeviceRecord(const TSessionRecord& rec);
/// The name the session information tree shows for it: the matching filter list entry, the
/// filter's own text for a two-edge filter, empty when nothing matches.
QString DeviceFilterName(const TSessionRecord& rec, const TDataDef& dataDef);

/// The microphone is on (byte 15 taken as signed above -34).
bool DeviceMicOn(const TSessionRecord& rec);
/// Session state of a device session: 1 source without microphone, 2 source with microphone,
/// 0 microphone only, -1 neither.
int DeviceSessionState(const TSessionRecord& rec);

/// Row `sessionNr` (1-4) of a device day, read-only, in the columns of the session grids.
TGridData DeviceSessionRow(const TSessionRecord& rec, int sessionNr, const TDataDef& dataDef);

}  // namespace velquin
