/*
 * coreInterface/Version.h: the library's release numbers, as the library
 * that is linked reports them (7.32.0).
 */
#ifndef COREINTERFACE_VERSION_H
#define COREINTERFACE_VERSION_H

#include "korvid_export.h"

namespace KORVID {

KORVID_EXPORT int MajorVersion();
KORVID_EXPORT int MinorVersion();
KORVID_EXPORT int PatchVersion();

} // namespace KORVID

#endif /* COREINTERFACE_VERSION_H */
