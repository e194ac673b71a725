/*
 * debug_file.h: the mesher's diagnostic files.  A file is written only
 * when a debug directory is named, is created there exclusively (an
 * existing file is never touched), and a failed write changes nothing but
 * the writer's own result.
 */
#ifndef BREP_MESH_DEBUG_FILE_H
#define BREP_MESH_DEBUG_FILE_H

#include <cstdio>

namespace kbm {

/* A new file dir/name open for writing, or null when dir is null or
 * empty, name is empty or holds a '/' (files stay in dir), or the file
 * exists or cannot be created. */
FILE *debug_file_open(const char *dir, const char *name);

/* Closes fp; true when every write and the close succeeded.  A file that
 * failed is removed, so no half-written dump is left behind. */
bool debug_file_close(FILE *fp, const char *dir, const char *name);

} // namespace kbm

#endif /* BREP_MESH_DEBUG_FILE_H */
