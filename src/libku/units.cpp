/*
 * units.cpp: the table of length units and naming a unit from its size.
 *
 * Order matters: an abbreviation precedes its long names and "none" (size
 * 0) comes first, so the first match is the preferred name.
 *
 * Fixed texts: the quoted unit names are matched byte for byte by callers
 * and tests; never reword them.
 */
#include "ku/text.h"

#include <math.h>

const struct ku_units_row ku_units_table[] = {
    { 0.0, "none" },
    { 1.0e-21, "ym" },
    { 1.0e-21, "yoctometer" },
    { 1.0e-18, "zm" },
    { 1.0e-18, "zeptometer" },
    { 1.0e-15, "am" },
    { 1.0e-15, "attometer" },
    { 1.0e-12, "fm" },
    { 1.0e-12, "femtometer" },
    { 1.0e-9, "pm" },
    { 1.0e-9, "picometer" },
    { 1.0e-7, "angstrom" },
    { 1.0e-7, "decinanometer" },
    { 1.0e-6, "nm" },
    { 1.0e-6, "nanometer" },
    { 1.0e-3, "um" },
    { 1.0e-3, "micrometer" },
    { 1.0e-3, "micron" },
    { 1.0, "mm" },
    { 1.0, "millimeter" },
    { 1.0, "millimeters" },
    { 10.0, "cm" },
    { 10.0, "centimeter" },
    { 10.0, "centimeters" },
    { 100.0, "dm" },
    { 100.0, "decimeter" },
    { 1000.0, "m" },
    { 1000.0, "meter" },
    { 1000.0, "meters" },
    { 1.0e4, "Dm" },
    { 1.0e4, "decameter" },
    { 1.0e5, "hm" },
    { 1.0e5, "hectometer" },
    { 1.0e6, "km" },
    { 1.0e6, "kilometer" },
    { 1.0e9, "Mm" },
    { 1.0e9, "megameter" },
    { 1.0e12, "Gm" },
    { 1.0e12, "gigameter" },
    { 1.0e15, "Tm" },
    { 1.0e15, "terameter" },
    { 1.0e18, "Pm" },
    { 1.0e18, "petameter" },
    { 1.0e21, "Em" },
    { 1.0e21, "exameter" },
    { 1.0e24, "Zm" },
    { 1.0e24, "zettameter" },
    { 1.0e27, "Ym" },
    { 1.0e27, "yottameter" },
    { 25.4, "in" },
    { 25.4, "inch" },
    { 25.4, "inches" },
    { 101.6, "hand" },
    { 304.8, "ft" },
    { 304.8, "foot" },
    { 304.8, "feet" },
    { 456.2, "cubit" },
    { 914.4, "yd" },
    { 914.4, "yard" },
    { 5029.2, "rd" },
    { 5029.2, "rod" },
    { 20116.8, "chain" },
    { 201168.0, "furlong" },
    { 1609344.0, "mi" },
    { 1609344.0, "mile" },
    { 1852000.0, "nmile" },
    { 1852000.0, "nautical mile" },
    { 5556000.0, "league" },
    { 2.99792458e11, "light second" },
    { 1.79875475e13, "light minute" },
    { 1.495979e14, "AU" },
    { 1.495979e14, "astronomical unit" },
    { 1.07925285e15, "light hour" },
    { 2.59020684e16, "light day" },
    { 9.4605284e18, "light year" },
    { 3.08568025e19, "pc" },
    { 3.08568025e19, "parsec" },
    { 0.0, "" },
};

const char *ku_units_string(double mm)
{
    if (!(mm > 0.0))
        return NULL;
    for (const struct ku_units_row *r = ku_units_table; r->name[0]; r++) {
        double diff = mm - r->val;
        double big = mm > r->val ? mm : r->val;
        if ((diff > -1.0e-77 && diff < 1.0e-77) || fabs(diff) < 1.0e-8 || fabs(diff) < 1.0e-9 * big)
            return r->name;
    }
    return NULL;
}
