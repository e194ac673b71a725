/*
 * text.h: small text services: list splitting into argument vectors,
 * truth words, length-unit names and option-argument converters.
 *
 * The converters share one contract: they read argv[0] when argc is not 0
 * and argv[0] is not empty, store through value when it is not null and
 * return 1 (one argument used); on failure they append a message to msg
 * (when not null) and return -1.
 */
#ifndef KU_TEXT_H
#define KU_TEXT_H

#include <stddef.h>
#include "korvid_export.h"

KORVID_BEGIN_C

struct ku_vls;

/* Split a brace-and-quote list into its elements.  0 on success with
 * *argc elements and *argv one allocation (pointers, a null pointer, then
 * the texts; free with one ku_free); 1 on a malformed list (nothing to
 * free). */
int ku_argv_from_tcl_list(const char *text, int *argc, const char ***argv);

/* Free each non-null string (nulling it), then the vector itself.  Nothing
 * happens for a null vector or argc 0. */
void ku_argv_free(size_t argc, char **argv);

/* 0 for false words, 1 for true words, otherwise the code of the first
 * character (non-zero, neither 0 nor 1). */
int ku_str_true(const char *text);
/* 1 when ku_str_true gives 0, else 0. */
int ku_str_false(const char *text);

/* One row of the length-unit table; the table ends with an empty name. */
struct ku_units_row {
    double val; /* millimetres per unit */
    char name[32 + 1];
};
extern const struct ku_units_row ku_units_table[];

/* Name of the first unit whose size matches mm, or null when mm is not
 * above 0 or nothing matches. */
const char *ku_units_string(double mm);


int ku_opt_bool(struct ku_vls *msg, size_t argc, const char **argv, void *value);
int ku_opt_fastf_t(struct ku_vls *msg, size_t argc, const char **argv, void *value);
int ku_opt_int(struct ku_vls *msg, size_t argc, const char **argv, void *value);
int ku_opt_vls(struct ku_vls *msg, size_t argc, const char **argv, void *value);

KORVID_END_C

#endif /* KU_TEXT_H */
