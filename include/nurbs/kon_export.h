/*
 * kon_export.h: the macro that marks a name as part of libkorvid_nurbs.so's
 * exported interface.  The NURBS layer is built with hidden visibility, so
 * a class or function lacking KON_EXPORT stays inside the library.
 */
#ifndef KON_EXPORT_H
#define KON_EXPORT_H

#if defined(__GNUC__)
#define KON_EXPORT __attribute__((visibility("default")))
#else
#define KON_EXPORT
#endif

#endif /* KON_EXPORT_H */
