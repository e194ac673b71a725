/* The trace lines of the make, geometry, join and kill operations under
 * the debug word: each operation's line, with the records it was given
 * and made, appears in the log in the order of the calls. */
#include <stdarg.h>

#include <vector>

#include "nmg_fixture.h"

namespace {

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char b[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

/* Every wanted line occurs in text, each after the one before it. */
std::string in_order(const std::string &text, const std::vector<std::string> &want)
{
    size_t at = 0;
    for (const std::string &w : want) {
        size_t p = text.find(w, at);
        if (p == std::string::npos)
            return "missing or out of order: " + w;
        at = p + w.size();
    }
    return "";
}

class Trace : public NmgModel {
  protected:
    void TearDown() override
    {
        nmg_debug = 0;
        NmgModel::TearDown();
    }
};

} // namespace

TEST(TraceModel, MakeAndKillTheModel)
{
    kt::LogCapture log;
    nmg_debug = NMG_DEBUG_BASIC;
    struct model *m = nmg_mm();
    nmg_km(m);
    nmg_debug = 0;
    EXPECT_EQ(in_order(log.text, { fmt("nmg_mm() returns model %p\n", (void *)m),
                                   fmt("nmg_km(m=%p)\n", (void *)m) }),
              "");
}

TEST_F(Trace, MakersLogArgumentsAndResults)
{
    kt::LogCapture log;
    nmg_debug = NMG_DEBUG_BASIC;
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct vertexuse *lone = s->vu_p;
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *a = w->vu_p->v_p, *b = w->eumate_p->vu_p->v_p;
    struct edgeuse *w2 = nmg_me(a, b, s);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_OPPOSITE);
    struct vertexuse *lvu = (struct vertexuse *)lu->down_hd.forw;
    struct vertexuse *mvu = (struct vertexuse *)lu->lumate_p->down_hd.forw;
    struct faceuse *fu = nmg_mf(lu);
    struct edgeuse *eu = nmg_meonvu(lvu);
    nmg_debug = 0;
    check("made");
    EXPECT_EQ(
        in_order(log.text,
                 {
                     fmt("nmg_msv(r=%p) returns s=%p, vu=%p\n", (void *)r, (void *)s, (void *)lone),
                     fmt("nmg_mrsv(m=%p) returns r=%p\n", (void *)m, (void *)r),
                     fmt("nmg_me(v1=%p, v2=%p, s=%p) returns eu=%p\n", (void *)nullptr,
                         (void *)nullptr, (void *)s, (void *)w),
                     fmt("nmg_me(v1=%p, v2=%p, s=%p) returns eu=%p\n", (void *)a, (void *)b,
                         (void *)s, (void *)w2),
                     fmt("nmg_mlv(up=%p, v=%p, OT_OPPOSITE) returns lu=%p on vu=%p\n", (void *)s,
                         (void *)nullptr, (void *)lu, (void *)lvu),
                     fmt("nmg_mf(lu1=%p) returns fu=%p\n", (void *)lu, (void *)fu),
                     fmt("nmg_meonvu(vu=%p) returns eu=%p\n", (void *)lvu, (void *)eu),
                 }),
        "")
        << log.text;
    /* a new vertex's use is logged by both the vertex maker and the use maker */
    EXPECT_NE(log.text.find(fmt("nmg_mvvu(upptr=%p, m=%p) returns vu=%p\n", (void *)&lu->l.magic,
                                (void *)m, (void *)lvu)),
              std::string::npos);
    EXPECT_NE(log.text.find(fmt("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)lvu->v_p,
                                (void *)&lu->lumate_p->l.magic, (void *)mvu)),
              std::string::npos);
}

TEST_F(Trace, GeometryJoinAndKillLines)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *a = w->vu_p->v_p, *b = w->eumate_p->vu_p->v_p;
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    struct vertex *c = vu->v_p;
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct edgeuse *wle = nmg_meonvu((struct vertexuse *)wl->down_hd.forw);
    struct loopuse *wlm = wl->lumate_p, *lum = lu->lumate_p;
    struct faceuse *fum = fu->fumate_p;
    kt::LogCapture log;
    nmg_debug = NMG_DEBUG_BASIC | 0x100;
    point_t pa = { 1, 2, 3 }, pb = { 4, 5, 6.5 };
    nmg_vertex_gv(a, pa);
    nmg_vertex_gv(b, pb);
    nmg_edge_g(w);
    vect_t n = { 0, 0, 1 };
    nmg_vertexuse_nv(vu, n);
    plane_t pl = { 0, 0, 1, 2 };
    nmg_face_g(fu, pl);
    nmg_jv(a, c);
    int demoted = nmg_demote_lu(wl);
    int killed = nmg_kfu(fu);
    nmg_debug = 0;
    check("edited");
    EXPECT_EQ(demoted, 0);
    EXPECT_EQ(killed, 0);
    EXPECT_EQ(in_order(log.text,
                       {
                           fmt("nmg_vertex_gv(v=%p, pt=(1 2 3))\n", (void *)a),
                           fmt("nmg_vertex_gv(v=%p, pt=(4 5 6.5))\n", (void *)b),
                           fmt("nmg_edge_g(eu=%p) eg=%p\n", (void *)w, (void *)w->g.magic_p),
                           fmt("nmg_vertexuse_nv(vu=%p, norm=(0 0 1))\n", (void *)vu),
                           fmt("nmg_face_g(fu=%p, p=(0 0 1 2))\n", (void *)fu),
                           fmt("nmg_jv(v1=%p, v2=%p)\n", (void *)a, (void *)c),
                           fmt("nmg_demote_lu(%p)\n", (void *)wl),
                           fmt("nmg_klu(lu1=%p) lu2=%p ret=0\n", (void *)wl, (void *)wlm),
                           fmt("nmg_demote_lu(lu=%p) returns 0\n", (void *)wl),
                           fmt("nmg_klu(lu1=%p) lu2=%p ret=1\n", (void *)lu, (void *)lum),
                           fmt("nmg_kfu(fu1=%p) fu2=%p ret=0\n", (void *)fu, (void *)fum),
                       }),
              "")
        << log.text;
    (void)wle;
}
