/*
 * Version.cpp: the release numbers of this library (7.32.0).
 */
#include "coreInterface/Version.h"

namespace KORVID {

int MajorVersion()
{
    return 7;
}
int MinorVersion()
{
    return 32;
}
int PatchVersion()
{
    return 0;
}

} // namespace KORVID
