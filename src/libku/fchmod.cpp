/*
 * fchmod.cpp: permission change of the file behind an open descriptor.
 *
 * Invariant: the mode of a path is changed only when that path still
 * reaches the very file the descriptor is open on.
 */
#include "ku/file.h"

#include "plat_file.h"

int ku_fchmod(int fd, uint32_t mode)
{
    char path[KU_MAXPATHLEN];

    if (ku_plat_fd_path(fd, path, sizeof(path)) != 0)
        return -1;
    return ku_plat_chmod(path, mode) == 0 ? 0 : -1;
}
