/*
 * korvid_export.h: the one macro that marks a name as part of libkorvid.so's
 * exported interface.  Everything else is hidden (-fvisibility=hidden), so a
 * name lacking KORVID_EXPORT cannot be linked by an application.
 */
#ifndef KORVID_EXPORT_H
#define KORVID_EXPORT_H

#if defined(__GNUC__)
#define KORVID_EXPORT __attribute__((visibility("default")))
#else
#define KORVID_EXPORT
#endif

#ifdef __cplusplus
#define KORVID_BEGIN_C extern "C" {
#define KORVID_END_C   }
#else
#define KORVID_BEGIN_C
#define KORVID_END_C
#endif

#endif /* KORVID_EXPORT_H */
