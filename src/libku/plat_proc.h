/*
 * plat_proc.h: process facts from the platform: id, system error text,
 * executable path, working directory, file presence, the terminal device.
 */
#ifndef KU_PLAT_PROC_H
#define KU_PLAT_PROC_H

#include <stddef.h>

/* The process id. */
int ku_plat_getpid(void);

/* System error text of err into buf (always terminated when n > 0). */
void ku_plat_strerror(int err, char *buf, size_t n);

/* Print "label: <text of errno>\n" to stderr, as the C library's perror. */
void ku_plat_perror(const char *label);

/* The path the runtime recorded for the program (argv[0]); "" when none. */
const char *ku_plat_recorded_argv0(void);

/* The executable's file name into buf; 0 on success, -1 when unknown. */
int ku_plat_exe_path(char *buf, size_t n);

/* The current directory into buf; 0 on success, -1 on failure. */
int ku_plat_getcwd(char *buf, size_t n);

/* 1 when something (a dangling link included) is at path, else 0. */
int ku_plat_path_present(const char *path);

/* 1 when path names an existing object (links followed), else 0. */
int ku_plat_path_exists(const char *path);

/* Write len bytes of text to the controlling terminal, if there is one.
 * A short write prints the system error text labelled "write failed". */
void ku_plat_tty_write(const char *text, size_t len);

#endif /* KU_PLAT_PROC_H */
