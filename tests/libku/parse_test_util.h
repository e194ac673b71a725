/*
 * parse_test_util.h: the record and table the structure-description tests
 * share, and a field-by-field comparison of two such records.
 */
#ifndef PARSE_TEST_UTIL_H
#define PARSE_TEST_UTIL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "kt_fatal.h"
#include "ku/log.h"
#include "ku/parse.h"
#include "ku/vls.h"
#include "text_test_util.h"

/* A record with one field of every kind; guard bytes follow the character
 * fields so that a store running past its field shows. */
struct prec {
    double V[3];
    double r;
    int32_t n;
    int16_t s[2];
    char name[4];
    char guard1;
    char c;
    char guard2;
    struct ku_vls file;
    uint32_t flags;
    double m[16];
    double five[5];
};

#define PREC_END                                                                                   \
    {                                                                                              \
        "", 0, NULL, 0, NULL, NULL, NULL                                                           \
    }

static const struct ku_structparse prec_tab[] = {
    { "%f", 3, "V", offsetof(prec, V), NULL, NULL, NULL },
    { "%f", 1, "r", offsetof(prec, r), NULL, NULL, NULL },
    { "%d", 1, "n", offsetof(prec, n), NULL, NULL, NULL },
    { "%i", 2, "s", offsetof(prec, s), NULL, NULL, NULL },
    { "%s", 4, "name", offsetof(prec, name), NULL, NULL, NULL },
    { "%c", 1, "c", offsetof(prec, c), NULL, NULL, NULL },
    { "%V", 1, "file", offsetof(prec, file), NULL, NULL, NULL },
    { "%V", 1, "fname", offsetof(prec, file), NULL, NULL, NULL },
    { "%x", 1, "flags", offsetof(prec, flags), NULL, NULL, NULL },
    { "%f", 16, "m", offsetof(prec, m), NULL, NULL, NULL },
    { "%f", 5, "five", offsetof(prec, five), NULL, NULL, NULL },
    PREC_END
};

/* Known starting values; free the string with prec_free. */
static inline void prec_init(prec *p)
{
    memset(p, 0, sizeof(*p));
    p->V[0] = p->V[1] = p->V[2] = 9;
    p->r = 9;
    p->n = 5;
    p->s[0] = p->s[1] = 7;
    strcpy(p->name, "zz");
    p->guard1 = 'G';
    p->c = 'k';
    p->guard2 = 'H';
    ku_vls_init(&p->file);
    ku_vls_strcpy(&p->file, "orig");
    p->flags = 0xf;
    for (int i = 0; i < 16; i++)
        p->m[i] = (i % 5 == 0) ? 1 : 0;
    for (int i = 0; i < 5; i++)
        p->five[i] = i + 1;
}

static inline void prec_free(prec *p)
{
    ku_vls_free(&p->file);
}

/* Expected record: the starting values with the case's changes applied. */
typedef void (*prec_edit)(prec *);

static inline void expect_same(const prec &got, const prec &want, const std::string &what)
{
    SCOPED_TRACE(what);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(got.V[i], want.V[i]) << "V[" << i << "]";
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.n, want.n);
    EXPECT_EQ(got.s[0], want.s[0]);
    EXPECT_EQ(got.s[1], want.s[1]);
    EXPECT_EQ(0, memcmp(got.name, want.name, sizeof got.name)) << std::string(got.name, 4);
    EXPECT_EQ(got.guard1, 'G');
    EXPECT_EQ(got.c, want.c);
    EXPECT_EQ(got.guard2, 'H');
    EXPECT_EQ(text_of(&got.file), text_of(&want.file));
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(0, memcmp(got.m, want.m, sizeof got.m));
    EXPECT_EQ(0, memcmp(got.five, want.five, sizeof got.five));
}

#endif /* PARSE_TEST_UTIL_H */
