/*
 * structparse.cpp: libFuzzer target for text that reaches the structure
 * parser and the shader converters from stored files or users.  The input
 * is parsed as keyword=value text and as an argument vector into a record
 * with one field of every kind, printed back and parsed again; it is also
 * run through both shader conversions and the list reader.
 */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "ku/log.h"
#include "ku/malloc.h"
#include "ku/parse.h"
#include "ku/shader.h"
#include "ku/text.h"
#include "ku/vls.h"

namespace {

struct frec {
    double v[3];
    double m[16];
    int32_t n[2];
    int16_t s[3];
    char name[8];
    char c;
    struct ku_vls file;
};

const struct ku_structparse ftab[] = { { "%f", 3, "V", offsetof(frec, v), NULL, NULL, NULL },
                                       { "%g", 16, "m", offsetof(frec, m), NULL, NULL, NULL },
                                       { "%d", 2, "n", offsetof(frec, n), NULL, NULL, NULL },
                                       { "%i", 3, "s", offsetof(frec, s), NULL, NULL, NULL },
                                       { "%s", 8, "name", offsetof(frec, name), NULL, NULL, NULL },
                                       { "%c", 1, "c", offsetof(frec, c), NULL, NULL, NULL },
                                       { "%V", 1, "file", offsetof(frec, file), NULL, NULL, NULL },
                                       { "%V", 1, "f", offsetof(frec, file), NULL, NULL, NULL },
                                       { "", 0, NULL, 0, NULL, NULL, NULL } };

int quiet(void *, const char *)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int hooked = 0;
    if (!hooked) {
        ku_log_add_hook(quiet, NULL);
        hooked = 1;
    }
    if (size > 4096)
        return 0;
    char *text = (char *)ku_malloc(size + 1, "fuzz text");
    memcpy(text, data, size);
    text[size] = '\0';

    frec r;
    memset(&r, 0, sizeof r);
    ku_vls_init(&r.file);
    struct ku_vls in = KU_VLS_INIT_ZERO, out = KU_VLS_INIT_ZERO;
    ku_vls_strcpy(&in, text);
    (void)ku_structparse(&in, ftab, &r, NULL);
    ku_vls_struct_print(&out, ftab, &r);
    (void)ku_structparse(&out, ftab, &r, NULL);

    int argc = 0;
    const char **argv = NULL;
    if (ku_argv_from_tcl_list(text, &argc, &argv) == 0) {
        ku_vls_trunc(&out, 0);
        (void)ku_structparse_argv(&out, argc, argv, ftab, &r, NULL);
        ku_free((void *)argv, "fuzz argv");
    }

    ku_vls_trunc(&out, 0);
    (void)ku_shader_to_list(text, &out);
    struct ku_vls back = KU_VLS_INIT_ZERO;
    (void)ku_shader_to_key_eq(ku_vls_addr(&out), &back);
    ku_vls_trunc(&back, 0);
    (void)ku_shader_to_key_eq(text, &back);
    int n = parse_list_length(text);
    for (int i = 0; i <= n && i < 64; i++) {
        char *e = parse_list_elem(text, i);
        if (e)
            ku_free(e, "fuzz elem");
    }

    ku_vls_free(&back);
    ku_vls_free(&in);
    ku_vls_free(&out);
    ku_vls_free(&r.file);
    ku_free(text, "fuzz text");
    return 0;
}
