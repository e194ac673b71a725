/* The trace lines of the make, geometry, join and kill operations under
 * the debug word: each operation's line, with the records it was given
 * and made, appears in the log in the order of the calls. */
#include <stdarg.h>

#include <vector>

#include "nmg_fixture.h"

namespace {

// Declared apart from the definition to carry the format attribute, which lets the compiler check
// the arguments from the second on against the format string.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    // vsnprintf() cuts longer text at 511 characters, and a cut line would lose its newline and
    // could match too early, so wanted lines must stay shorter.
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
    // Search position, moved past each match, so a line wanted twice must occur twice. Taking the
    // earliest match leaves the most text for the rest. Other output in between is ignored:
    // "a\nb\n" satisfies a then b, but for b then a the search resumes at 4 and fails.
    size_t at = 0;
    for (const std::string &w : want) {
        size_t p = text.find(w, at);
        if (p == std::string::npos)
            return "missing or out of order: " + w;
        at = p + w.size();
    }
    // Empty means success. Comparing the result with "" makes a failed test print the line that
    // was not found.
    return "";
}

class Trace : public NmgModel {
  protected:
    // nmg_debug is global, so it is cleared for the tests that follow, and before the base class
    // cleans up so that this work is not traced.
    void TearDown() override
    {
        nmg_debug = 0;
        NmgModel::TearDown();
    }
};

} // namespace

// Uses no fixture because the test needs to make and kill a model of its own under tracing. After
// nmg_km() m serves only as an address to print.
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
    // Read at once, because the nmg_msv() line wanted below names the use the shell held when it
    // was made.
    struct vertexuse *lone = s->vu_p;
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *a = w->vu_p->v_p, *b = w->eumate_p->vu_p->v_p;
    // Joins the two vertices the first edge created, so the log is checked both for null arguments
    // and for given ones.
    struct edgeuse *w2 = nmg_me(a, b, s);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_OPPOSITE);
    // The list head leads to a vertexuse only while the loop is a single vertex. Both uses must be
    // fetched before nmg_meonvu() puts an edge into the loop.
    struct vertexuse *lvu = (struct vertexuse *)lu->down_hd.forw;
    struct vertexuse *mvu = (struct vertexuse *)lu->lumate_p->down_hd.forw;
    struct faceuse *fu = nmg_mf(lu);
    struct edgeuse *eu = nmg_meonvu(lvu);
    nmg_debug = 0;
    check("made");
    // A line that reports a result appears when its call returns, so the nested nmg_msv() comes
    // before the nmg_mrsv() that called it.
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
    // The mate loop sits on the vertex already made for lu, so its use comes from nmg_mvu() alone,
    // with the mate's magic as parent.
    EXPECT_NE(log.text.find(fmt("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)lvu->v_p,
                                (void *)&lu->lumate_p->l.magic, (void *)mvu)),
              std::string::npos);
}

TEST_F(Trace, GeometryJoinAndKillLines)
{
    // All of this is built before the capture starts and with tracing off, so the log holds just
    // the edits under test.
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    struct vertex *a = w->vu_p->v_p, *b = w->eumate_p->vu_p->v_p;
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct faceuse *fu = nmg_mf(lu);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    // Fetched before nmg_jv(a, c), which merges c into a; afterwards vu no longer leads to c.
    struct vertex *c = vu->v_p;
    struct loopuse *wl = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    // Gives the wire loop an edge, so that nmg_demote_lu() has one to release into the shell.
    struct edgeuse *wle = nmg_meonvu((struct vertexuse *)wl->down_hd.forw);
    // The mates are saved now because the kill lines name them, and by then the loops and faces
    // that lead to them are gone.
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
    // The two nmg_klu() lines differ in ret: the shell still holds other things when wl goes,
    // while lu was the only loop of fu and leaves it empty. nmg_kfu() ends with ret=0, as the wire
    // edges remain in the shell.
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

TEST_F(Trace, BoxesJoinsAndShellKills)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    /* two one-edge faces on one vertex, a wire edge with a line */
    struct vertex *v = s->vu_p->v_p;
    point_t o = { 0, 0, 0 };
    nmg_vertex_gv(v, o);
    struct loopuse *la = nmg_mlv(&s->l.magic, v, OT_SAME);
    struct faceuse *fa = nmg_mf(la);
    // A loop with one edge starts and ends on v. ea and eb thus have the same end vertices, which
    // nmg_je() needs to join them.
    struct edgeuse *ea = nmg_meonvu((struct vertexuse *)la->down_hd.forw);
    struct loopuse *lb = nmg_mlv(&s->l.magic, v, OT_SAME);
    struct faceuse *fb = nmg_mf(lb);
    struct edgeuse *eb = nmg_meonvu((struct vertexuse *)lb->down_hd.forw);
    plane_t pl = { 0, 0, 1, 0 };
    // Only fa gets its plane here. fb receives an equal one from the traced nmg_face_new_g(),
    // before nmg_jfg() joins the two.
    nmg_face_g(fa, pl);
    struct edgeuse *w = nmg_me(nullptr, nullptr, s);
    point_t p1 = { 1, 0, 0 }, p2 = { 2, 0, 0 };
    nmg_vertex_gv(w->vu_p->v_p, p1);
    nmg_vertex_gv(w->eumate_p->vu_p->v_p, p2);
    // A second edge on the same two vertices; each then gets its own line, so that nmg_jeg() has
    // two distinct geometries to merge.
    struct edgeuse *w2 = nmg_me(w->vu_p->v_p, w->eumate_p->vu_p->v_p, s);
    nmg_edge_g(w);
    nmg_edge_g(w2);
    // Saved before the join, since w2 leads to g1 afterwards and g2 could no longer be reached.
    struct edge_g_lseg *g1 = w->g.lseg_p, *g2 = w2->g.lseg_p;
    // A second region keeps the vertex move, the demotion and the kill away from r, and r stays in
    // the model when r2 is killed.
    struct nmgregion *r2 = nmg_mrsv(m);
    struct shell *s2 = NMG_LIST_FIRST(struct shell, &r2->s_hd);
    struct edgeuse *w3 = nmg_me(nullptr, nullptr, s2);
    struct vertexuse *mvu = w3->eumate_p->vu_p;
    struct vertex *far = w3->vu_p->v_p;
    check("built");
    kt::LogCapture log;
    nmg_debug = NMG_DEBUG_BASIC;
    nmg_face_new_g(fb, pl);
    // Takes the boxes of everything in r, so its vertices all had to have positions by now. The
    // vertices in r2 have none and are not visited.
    nmg_region_a(r, &tol);
    nmg_je(ea, eb);
    nmg_unglueedge(eb);
    nmg_jeg(g1, g2);
    nmg_jfg(fa->f_p, fb->f_p);
    // Both ends of w3 now lie on far.
    nmg_movevu(mvu, far);
    int emptied = nmg_demote_eu(w3);
    nmg_debug = 0;
    check("edited");
    int killed_region = 0;
    // A copy of the log up to here, so the first group of checks cannot match lines from the
    // region kill. Tracing is off around check(), which keeps its work out of the log.
    std::string before = log.text;
    nmg_debug = NMG_DEBUG_BASIC;
    killed_region = nmg_kr(r2);
    nmg_debug = 0;
    check("region killed");
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(killed_region, 0);
    EXPECT_EQ(in_order(before,
                       {
                           fmt("nmg_loop_g(l=%p, tol=%p)\n", (void *)la->l_p, (void *)&tol),
                           fmt("nmg_face_bb(f=%p, tol=%p)\n", (void *)fa->f_p, (void *)&tol),
                           fmt("nmg_shell_a(s=%p, tol=%p)\n", (void *)s, (void *)&tol),
                           fmt("nmg_region_a(r=%p, tol=%p)\n", (void *)r, (void *)&tol),
                           fmt("nmg_je(eudst=%p, eusrc=%p)\n", (void *)ea, (void *)eb),
                           fmt("nmg_unglueedge(eu=%p)\n", (void *)eb),
                           fmt("nmg_jeg(src_eg=%p, dest_eg=%p)\n", (void *)g2, (void *)g1),
                           fmt("nmg_jfg(f1=%p, f2=%p)\n", (void *)fa->f_p, (void *)fb->f_p),
                           fmt("nmg_movevu(vu=%p, v=%p)\n", (void *)mvu, (void *)far),
                           fmt("nmg_demote_eu(eu=%p) returns 0\n", (void *)w3),
                       }),
              "")
        << before;
    // The wanted text stops at ret=, so the returned value is left open. The line shows w2 moving
    // from g2 to g1 during nmg_jeg().
    EXPECT_NE(before.find(fmt("nmg_use_edge_g(eu=%p, magic_p=%p) old_eg=%p, ret=", (void *)w2,
                              (void *)g1, (void *)g2)),
              std::string::npos)
        << before;
    EXPECT_NE(before.find(fmt("nmg_face_new_g(fu=%p, pl=(0 0 1 0))\n", (void *)fb)),
              std::string::npos);
    // Killing the region kills its shell on the way, and the shell's line comes first.
    EXPECT_EQ(in_order(log.text,
                       { fmt("nmg_ks(s=%p)\n", (void *)s2), fmt("nmg_kr(r=%p)\n", (void *)r2) }),
              "")
        << log.text;
}
