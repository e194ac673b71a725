/*
 * prim_nmg_text.cpp: libFuzzer target for the editing text of the
 * non-manifold primitive.  The input is cut at 0x01 bytes into at most 16
 * arguments, given to adjust twice (the second call adds to the model the
 * first made), so vertex lists, face loops and indices come from the
 * input.  Every model accepted is listed through get, measured, boxed,
 * described, drawn and tessellated.  (Shots are left to the unit tests:
 * the ray intersector under them stops with a fatal error on faces the
 * text can describe but its classifier refuses, such as holes touching
 * their outline or coordinates 10^30 apart.)  A refused call must leave the model's text unchanged.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_shapes.h"
#include "ku/vls.h"
#include "virer/functab.h"
#include "virer/internal.h"
#include "voziva/nmg.h"

namespace {

const size_t kMaxArgs = 16;

std::string get_text(const struct rt_db_internal *ip)
{
    struct ku_vls s;
    ku_vls_init(&s);
    (void)OBJ[ID_NMG].ft_get(&s, ip, NULL);
    std::string out = ku_vls_addr(&s);
    ku_vls_free(&s);
    return out;
}

int adjust(struct rt_db_internal *ip, const std::vector<std::string> &args)
{
    std::vector<const char *> av;
    for (const std::string &a : args)
        av.push_back(a.c_str());
    struct ku_vls s;
    ku_vls_init(&s);
    int r = OBJ[ID_NMG].ft_adjust(&s, ip, (int)av.size(), av.data());
    ku_vls_free(&s);
    return r;
}

void use(struct rt_db_internal *ip)
{
    fastf_t area = 0, vol = 0;
    point_t c, lo, hi;
    OBJ[ID_NMG].ft_surf_area(&area, ip);
    OBJ[ID_NMG].ft_volume(&vol, ip);
    OBJ[ID_NMG].ft_centroid(&c, ip);
    (void)OBJ[ID_NMG].ft_bbox(ip, &lo, &hi, NULL);
    struct ku_vls s;
    ku_vls_init(&s);
    (void)OBJ[ID_NMG].ft_describe(&s, ip, 1, 1.0);
    (void)OBJ[ID_NMG].ft_get(&s, ip, "V");
    ku_vls_free(&s);
    struct ku_list head;
    ku_list_init(&head);
    (void)OBJ[ID_NMG].ft_plot(&head, ip, NULL, NULL, NULL);
    fuzz_vlist_release(&head);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_log();
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0x01) {
            if (args.size() == kMaxArgs)
                break;
            args.emplace_back();
        } else if (data[i] != 0) {
            args.back() += (char)data[i];
        }
    }
    struct rt_db_internal in;
    rt_db_internal_init(&in);
    OBJ[ID_NMG].ft_make(&OBJ[ID_NMG], &in);
    for (int pass = 0; pass < 2; pass++) {
        std::string before = get_text(&in);
        if (adjust(&in, args) != 0 && get_text(&in) != before)
            abort(); /* a refused edit changed the model */
    }
    use(&in);
    fuzz_tessellate(&in, ID_NMG, NULL); /* takes the model away */
    rt_db_free_internal(&in);
    return 0;
}
