/* The structure visitor: the order of hooks and what each start reaches. */
#include "nmg_fixture.h"
#include "voziva/nmg_visit.h"

namespace {

// Points at the trace of the running test's fixture. SetUp() sets it anew for each test, and the
// hooks write through it instead of through their state argument, which walk() passes as null.
std::string *g_trace;

void tr(const char *what, int after, int want_after)
{
    EXPECT_EQ(after, want_after) << what;
    *g_trace += what;
    *g_trace += ' ';
}

// Makes a hook h_<name> that records its own name and checks the after flag: 1 for the closing
// hook of a pair, 0 for the opening one and for hooks called once per record.
#define HOOK(_name, _after)                                                                        \
    void h_##_name(uint32_t *, void *st, int after)                                                \
    {                                                                                              \
        (void)st;                                                                                  \
        tr(#_name, after, _after);                                                                 \
    }
HOOK(bm, 0)
HOOK(am, 1) HOOK(br, 0) HOOK(ar, 1) HOOK(ra, 0) HOOK(bs, 0) HOOK(as, 1) HOOK(sa, 0) HOOK(f, 0)
    HOOK(fg, 0) HOOK(blu, 0) HOOK(alu, 1) HOOK(l, 0) HOOK(lg, 0) HOOK(beu, 0) HOOK(aeu, 1)
        HOOK(e, 0) HOOK(eg, 0) HOOK(bvu, 0) HOOK(avu, 1) HOOK(vua, 0) HOOK(v, 0)
            HOOK(vg, 0) void h_bfu(uint32_t *, void *, int after, struct ku_list *)
{
    // The faceuse hooks take a list argument as well, so HOOK cannot make them.
    tr("bfu", after, 0);
}
void h_afu(uint32_t *, void *, int after, struct ku_list *)
{
    tr("afu", after, 1);
}

// Filled by position, so the order must follow the members of nmg_visit_handlers. Most hooks share
// one signature, and two of them swapped would still compile.
const struct nmg_visit_handlers all = {
    h_bm,  h_am, h_br, h_ar,  h_ra,  h_bs, h_as, h_sa,  h_bfu, h_afu, h_f, h_fg, h_blu,
    h_alu, h_l,  h_lg, h_beu, h_aeu, h_e,  h_eg, h_bvu, h_avu, h_vua, h_v, h_vg,
};

} // namespace

class Visit : public NmgModel {
  protected:
    std::string trace;
    void SetUp() override
    {
        NmgModel::SetUp();
        g_trace = &trace;
    }
    std::string walk(uint32_t *start)
    {
        // Cleared first, so the string returned covers this walk alone.
        trace.clear();
        nmg_visit(start, &all, nullptr, nullptr);
        return trace;
    }
};

TEST_F(Visit, HooksRunInTreeOrder)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    // A new region's shell holds one lone vertexuse. Its vertex has no coordinates and nothing has
    // attributes yet, so vg, sa and ra are missing.
    EXPECT_EQ(walk(&m->magic), "bm br bs bvu v avu as ar am ");
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    at(((struct vertexuse *)lu->down_hd.forw)->v_p, 0, 0, 0);
    nmg_loop_g(lu->l_p, &tol);
    EXPECT_EQ(walk(&lu->l.magic), "blu bvu v vg avu l lg alu ");
    struct faceuse *fu = nmg_mf(lu);
    plane_t pl = { 0, 0, 1, 0 };
    nmg_face_g(fu, pl);
    // Turns the loop's lone vertex into an edge from that vertex to itself, which brings beu, e
    // and aeu into the next trace. The edge has no geometry, so eg stays out.
    struct edgeuse *eu = nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
    vect_t n = { 0, 0, 1 };
    nmg_vertexuse_nv(eu->vu_p, n);
    EXPECT_EQ(walk(&fu->l.magic), "bfu blu beu bvu v vg vua avu e aeu l lg alu f fg afu ");
    nmg_shell_a(s, &tol);
    nmg_region_a(r, &tol);
    std::string whole = walk(&r->l.magic);
    // Only the two ends are compared, 10 and 16 characters with the trailing blanks. They show
    // that sa and ra come after the children of their record but before its closing hook.
    EXPECT_EQ(whole.substr(0, 10), "br bs bfu ");
    EXPECT_EQ(whole.substr(whole.size() - 16), "afu sa as ra ar ");
    check("visited");
}

TEST_F(Visit, EmptyShellAndEmptyLoop)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    // The loopuse and its mate each have their own vertexuse; with both killed, the walk meets the
    // loop with nothing below it.
    nmg_kvu((struct vertexuse *)lu->down_hd.forw);
    nmg_kvu((struct vertexuse *)lu->lumate_p->down_hd.forw);
    EXPECT_EQ(walk(&lu->l.magic), "blu l alu ");
    nmg_klu(lu);
    EXPECT_EQ(walk(&s->l.magic), "bs as ");
}

TEST_F(Visit, SharedRecordsAreReachedOncePerUse)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = NMG_LIST_FIRST(struct shell, &r->s_hd);
    struct faceuse *fu = nmg_mf(nmg_mlv(&s->l.magic, nullptr, OT_SAME));
    int faces = 0;
    struct nmg_visit_handlers h = {};
    // The lambda captures nothing, so that it converts to a plain function pointer; the counter
    // reaches it through st. The other hooks stay null from the empty initialiser.
    h.vis_face = [](uint32_t *, void *st, int) { ++*static_cast<int *>(st); };
    nmg_visit(&s->l.magic, &h, &faces, nullptr);
    // The shell lists both faceuses of the pair and each leads to the one face, so it is counted
    // twice; a start at a single faceuse counts it once.
    EXPECT_EQ(faces, 2);
    faces = 0;
    nmg_visit(&fu->l.magic, &h, &faces, nullptr);
    EXPECT_EQ(faces, 1);
}

TEST_F(Visit, OnlyUseLevelRecordsCanStart)
{
    struct nmgregion *r = nmg_mrsv(m);
    struct vertex *v = NMG_LIST_FIRST(struct shell, &r->s_hd)->vu_p->v_p;
    kt::LogCapture log;
    EXPECT_EQ(fatal_of([&] { walk(&v->magic); }), "nmg_visit()\n");
    // No hook ran before the refusal. The detail goes to the log, while the fatal text is just the
    // function's name.
    EXPECT_EQ(trace, "");
    EXPECT_NE(log.text.find("nmg_visit() Can't visit vertex directly\n"), std::string::npos);
}
