/*
 * class_codes.cpp: the names under which class codes and class-list
 * indices are printed, and the eight class lists of one boolean.
 *
 * Invariant: every class number has a constant name; the class lists are
 * zero-filled, one byte per structure index of the model.
 */
#include "voziva/nmg_class.h"

static const char *const class_codes_names[] = {
    "onAinB",  "onAonBshared", "onAonBanti", "onAoutB",     "inAonB",
    "onAonBshared", "onAonBanti", "outAonB", "*BAD*CLASS*",
};

const char *nmg_class_name(int class_no)
{
    if (class_no == NMG_CLASS_Unknown)
        return "Unknown";
    /* compared as unsigned: every other negative value is out of range */
    if ((unsigned)class_no > 8)
        return "*BAD*CLASS*";
    return class_codes_names[class_no];
}

void nmg_classlist_alloc(char *classlist[NMG_CLASSLIST_COUNT], const struct model *m)
{
    NMG_CK_MODEL(m);
    size_t n = m->maxindex > 0 ? (size_t)m->maxindex : 1;
    for (int i = 0; i < NMG_CLASSLIST_COUNT; i++)
        classlist[i] = (char *)nmg_calloc(n, 1, "nmg_classlist_alloc classlist[]");
}

void nmg_classlist_free(char *classlist[NMG_CLASSLIST_COUNT])
{
    for (int i = 0; i < NMG_CLASSLIST_COUNT; i++) {
        if (classlist[i])
            nmg_free(classlist[i], "nmg_classlist_free classlist[]");
        classlist[i] = NULL;
    }
}

const char *nmg_class_code_name(int c)
{
    switch (c) {
    case NMG_CLASS_AinB:
        return "NMG_CLASS_AinB";
    case NMG_CLASS_AonBshared:
        return "NMG_CLASS_AonBshared";
    case NMG_CLASS_AonBanti:
        return "NMG_CLASS_AonBanti";
    case NMG_CLASS_AoutB:
        return "NMG_CLASS_AoutB";
    default:
        return "NMG_CLASS_Unknown";
    }
}
