/*
 * pr.cpp: the names of orientation codes and the printers of the
 * non-manifold records.
 *
 * Invariant: printers only read the model and write through ku_log; each
 * restores the calling thread's indentation buffer before returning, so
 * dumps on different threads never share or overrun it.
 */
#include "voziva/nmg_pr.h"

#include <string.h>
#include <sys/types.h>

#include "ku/bomb.h"
#include "ku/log.h"

// The sizes depend on each other. A level is added only below length 124, so the longest text
// extended is 123 characters and the four bytes written end at index 126, inside the 128. A
// caller's prefix is cut to 63 characters, which leaves room for 21 further levels: 63 + 21 * 3 =
// 126.
#define PR_BUF        128
#define PR_KEEP       63
#define PR_NEST_LIMIT 124

/* One buffer per thread: printers run just before fatal errors in code that
 * edits different models on different threads. */
static thread_local char pr_buf[PR_BUF];

/* What a printer restores on return. */
struct pr_saved {
    // A copy of the whole buffer, held in the printer's own stack frame, so that nested printers
    // each keep their own.
    char text[PR_BUF];
};

/* Sets the buffer up for a printer called with prefix h; returns it. */
static const char *pr_enter(const char *h, struct pr_saved *sv)
{
    // Saved before any change, since h may be the very buffer that is about to be rewritten.
    memcpy(sv->text, pr_buf, PR_BUF);
    // The address of h, not its text, tells the cases apart. Null starts with no indentation, a
    // foreign string is copied in as it is, and pr_buf itself means a call from another printer,
    // which goes one level deeper. Printers therefore pass pr_buf to their children; a copy of the
    // same text would not be indented further.
    if (!h) {
        pr_buf[0] = '\0';
    } else if (h != pr_buf) {
        size_t n = strnlen(h, PR_KEEP);
        memcpy(pr_buf, h, n);
        pr_buf[n] = '\0';
    } else {
        size_t n = strlen(pr_buf);
        // The fourth byte is the terminator. Once the limit is reached the text stays as it is:
        // deeper records are still printed, only without more indentation.
        if (n < PR_NEST_LIMIT)
            memcpy(pr_buf + n, "   ", 4);
    }
    return pr_buf;
}

// Must run on each return path after pr_enter, in reverse order of the enters. A printer's h
// points at pr_buf, so its text changes while a child prints; this copy is what brings the
// parent's later lines back to their own depth.
static void pr_leave(const struct pr_saved *sv)
{
    memcpy(pr_buf, sv->text, PR_BUF);
}

/* One kind of parent a use can hang from: its magic and its field name. */
struct pr_parent {
    // The value expected in the first word of the parent record.
    uint32_t magic;
    const char *field;
};

/* The parent line of a use whose up pointer is up ("<h><p> up.<field>"),
 * for the first of the n kinds its magic matches: 1; else bad logged and
 * 0. */
static int pr_up(const char *h, const uint32_t *up, const struct pr_parent *kinds, int n,
                 const char *bad)
{
    // A null pointer is not followed but compared as 0, so it takes the same path as an unknown
    // parent.
    uint32_t m = up ? *up : 0;
    int i;

    for (i = 0; i < n; i++)
        if (m == kinds[i].magic) {
            ku_log("%s%p up.%s\n", h, (const void *)up, kinds[i].field);
            return 1;
        }
    // Callers stop their dump on 0, and have to call pr_leave before they return.
    ku_log("%s", bad);
    return 0;
}

/* The two list links of a record. */
static void pr_links(const char *h, const struct ku_list *l)
{
    ku_log("%s%p l.forw\n", h, (const void *)l->forw);
    ku_log("%s%p l.back\n", h, (const void *)l->back);
}

/* The children of lu, a lone vertexuse or the edgeuses of its loop, each
 * printed one level deeper by pvu or peu. */
static void pr_lu_children(const struct loopuse *lu, const char *h,
                           void (*pvu)(const struct vertexuse *, const char *),
                           void (*peu)(const struct edgeuse *, const char *))
{
    // The first link alone decides what the loop holds. On an empty list it leads back to down_hd
    // itself, which is neither kind of use and ends in the message below.
    uint32_t child = lu->down_hd.forw->magic;
    if (child == NMG_VERTEXUSE_MAGIC) {
        ku_log("%s%p down_hd->forw (vu)\n", h, (const void *)lu->down_hd.forw);
        // The cast relies on the list links being the first member of the record. Passing pr_buf
        // asks for one level more, so the caller must already have entered its own level.
        pvu((const struct vertexuse *)lu->down_hd.forw, pr_buf);
    } else if (child == NMG_EDGEUSE_MAGIC) {
        const struct ku_list *p;
        for (p = lu->down_hd.forw; p != &lu->down_hd; p = p->forw)
            peu((const struct edgeuse *)p, pr_buf);
    } else {
        ku_log("bad loopuse child magic\n");
    }
}

// Returns constant strings, which the caller must not change or free. An unknown code gives a text
// as well, never null, so the result can go straight into a format.
const char *nmg_orientation(int orientation)
{
    switch (orientation) {
    case OT_NONE: return "OT_NONE";
    case OT_SAME: return "OT_SAME";
    case OT_OPPOSITE: return "OT_OPPOSITE";
    case OT_UNSPEC: return "OT_UNSPEC";
    case OT_BOOLPLACE: return "OT_BOOLPLACE";
    default: return "OT_IS_BOGUS!!";
    }
}

// Prints at the depth of h as it stands, without pr_enter, so the line lines up with the other
// fields of the calling printer. Names are right-aligned to eight places: SAME gets four spaces in
// front, while BOOLPLACE has nine letters and is printed whole.
void nmg_pr_orient(int orientation, const char *h)
{
    static const char *const words[] = { "NONE", "SAME", "OPPOSITE", "UNSPEC", "BOOLPLACE" };
    // The code is used as an index, so words must stay in the numeric order of the OT_ constants.
    // Both bounds are tested first because a damaged record can hold any number.
    const char *w =
        orientation >= 0 && orientation <= OT_BOOLPLACE ? words[orientation] : "BOGUS!!!";
    ku_log("%s%8s orientation\n", h ? h : "", w);
}

// The top of a full dump. It prints models and regions without indentation and leaves pr_buf
// alone; the shells below set it up.
void nmg_pr_m(const struct model *m)
{
    ku_log("MODEL %p\n", (const void *)m);
    // A null or wrong model is reported and the function returns, so the address printed above is
    // still in the log.
    if (!m || m->magic != NMG_MODEL_MAGIC) {
        ku_log("bad model magic\n");
        return;
    }
    ku_log("%ld maxindex\n", (long)m->maxindex);
    const struct ku_list *p;
    // Besides the return to the head, a null link ends the walk, so a list that was never linked
    // up prints as empty.
    for (p = m->r_hd.forw; p && p != &m->r_hd; p = p->forw) {
        const struct nmgregion *r = (const struct nmgregion *)p;
        ku_log("REGION %p\n", (const void *)r);
        if (r->l.magic != NMG_REGION_MAGIC) {
            ku_log("bad region magic\n");
            // Only the fields of this region are left out; the walk goes on through its forward
            // link.
            continue;
        }
        ku_log("%p m_p\n", (const void *)r->m_p);
        ku_log("%p l.forw\n", (const void *)r->l.forw);
        ku_log("%p l.back\n", (const void *)r->l.back);
        ku_log("%p ra_p\n", (const void *)r->ra_p);
        const struct ku_list *q;
        // The literal is not pr_buf, so pr_enter copies it as the starting prefix: shells stand at
        // three spaces, their faceuses at six.
        for (q = r->s_hd.forw; q && q != &r->s_hd; q = q->forw)
            nmg_pr_s((const struct shell *)q, "   ");
    }
}

static void pr_box(const char *h, const fastf_t *lo, const fastf_t *hi)
{
    ku_log("%s%f %f %f Min\n", h, lo[0], lo[1], lo[2]);
    ku_log("%s%f %f %f Max\n", h, hi[0], hi[1], hi[2]);
}

/* One printer per kind of use, full or brief. */
struct pr_printers {
    // The table lets pr_s_children serve both the full and the brief dump with a single walk.
    void (*fu)(const struct faceuse *, const char *);
    void (*lu)(const struct loopuse *, const char *);
    void (*eu)(const struct edgeuse *, const char *);
    void (*vu)(const struct vertexuse *, const char *);
};

// Filled by position, so the entries must follow the order of the fields: faceuse, loopuse,
// edgeuse, vertexuse.
static const struct pr_printers pr_full = { nmg_pr_fu, nmg_pr_lu, nmg_pr_eu, nmg_pr_vu };
static const struct pr_printers pr_brief = { nmg_pr_fu_brief, nmg_pr_lu_brief, nmg_pr_eu_brief,
                                             nmg_pr_vu_brief };

/* The faceuses, wire loopuses, wire edgeuses and lone vertexuse of s, in
 * that order, each printed one level deeper. */
static void pr_s_children(const struct shell *s, const struct pr_printers *pp)
{
    const struct ku_list *p;
    // These walks stop only at the head, so the lists must be properly circular. The caller has
    // checked the shell's magic before coming here.
    for (p = s->fu_hd.forw; p != &s->fu_hd; p = p->forw)
        pp->fu((const struct faceuse *)p, pr_buf);
    for (p = s->lu_hd.forw; p != &s->lu_hd; p = p->forw)
        pp->lu((const struct loopuse *)p, pr_buf);
    for (p = s->eu_hd.forw; p != &s->eu_hd; p = p->forw)
        pp->eu((const struct edgeuse *)p, pr_buf);
    // The lone vertexuse is a single pointer and not a list, and is null in a shell that has none.
    if (s->vu_p)
        pp->vu(s->vu_p, pr_buf);
}

void nmg_pr_s(const struct shell *s, const char *h)
{
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sSHELL %p\n", h, (const void *)s);
    // Unlike the printers of the uses, this one reports a null or wrong shell and returns. The
    // heading with the address is printed first, as it needs nothing from the record.
    if (!s || s->l.magic != NMG_SHELL_MAGIC) {
        ku_log("bad shell magic\n");
        pr_leave(&sv);
        return;
    }
    ku_log("%s%p r_p\n", h, (const void *)s->r_p);
    pr_links(h, &s->l);
    ku_log("%s%p sa_p\n", h, (const void *)s->sa_p);
    if (s->sa_p) {
        struct pr_saved in;
        // The attribute block gets a level of its own with its own saved copy. Leaving it before
        // the children are printed puts them at the same depth as SHELL_A, not below it.
        const char *hi = pr_enter(pr_buf, &in);
        ku_log("%sSHELL_A %p\n", hi, (const void *)s->sa_p);
        if (s->sa_p->magic == NMG_SHELL_A_MAGIC)
            pr_box(hi, s->sa_p->min_pt, s->sa_p->max_pt);
        else
            ku_log("bad shell_a magic\n");
        pr_leave(&in);
    }
    pr_s_children(s, &pr_full);
    pr_leave(&sv);
}

void nmg_pr_fu(const struct faceuse *fu, const char *h)
{
    // Checked before the buffer is touched, so at this point there is nothing to restore.
    NMG_CK_FACEUSE(fu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sFACEUSE %p\n", h, (const void *)fu);
    ku_log("%s%p s_p\n", h, (const void *)fu->s_p);
    pr_links(h, &fu->l);
    ku_log("%s%p fumate_p\n", h, (const void *)fu->fumate_p);
    nmg_pr_orient(fu->orientation, h);
    ku_log("%s%p f_p\n", h, (const void *)fu->f_p);
    const struct face *f = fu->f_p;
    if (f) {
        NMG_CK_FACE(f);
        struct pr_saved in;
        // The face stands one level below its use and its geometry one below that. With a prefix
        // of three spaces, FACEUSE is at three, FACE at six, the geometry at nine and the loopuses
        // again at six.
        const char *hi = pr_enter(pr_buf, &in);
        ku_log("%sFACE %p\n", hi, (const void *)f);
        ku_log("%s%p fu_p\n", hi, (const void *)f->fu_p);
        ku_log("%s%p g.magic_p\n", hi, (const void *)f->g.magic_p);
        pr_box(hi, f->min_pt, f->max_pt);
        ku_log("%s%d Flip\n", hi, f->flip);
        if (f->g.magic_p)
            nmg_pr_fg(f->g.magic_p, pr_buf);
        pr_leave(&in);
    }
    const struct ku_list *p;
    for (p = fu->lu_hd.forw; p != &fu->lu_hd; p = p->forw)
        nmg_pr_lu((const struct loopuse *)p, pr_buf);
    pr_leave(&sv);
}

// The format must take a string and then an int, as it is handed the prefix and the size. No
// newline is written after the knots; the caller ends the line. Without a knot array only the size
// appears.
static void pr_knots(const char *fmt, const char *h, const struct knot_vector *kv)
{
    ku_log(fmt, h, kv->k_size);
    for (int i = 0; kv->knots && i < kv->k_size; i++)
        ku_log(" %f", kv->knots[i]);
}

// The pointer leads to the magic word at the start of the geometry, which selects the record type
// for the cast. Null matches neither kind and ends in the bomb below.
void nmg_pr_fg(const uint32_t *fg, const char *h)
{
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    if (fg && *fg == NMG_FACE_G_PLANE_MAGIC) {
        const struct face_g_plane *p = (const struct face_g_plane *)fg;
        ku_log("%sFACE_G_PLANE %p\n", h, (const void *)p);
        // The fourth value of N is the right side of the plane equation: N = (0, 0, 1, 5) is
        // printed as the plane Z = 5, with zero factors for X and Y.
        ku_log("%s%fX + %fY + %fZ = %f\n", h, p->N[0], p->N[1], p->N[2], p->N[3]);
    } else if (fg && *fg == NMG_FACE_G_SNURB_MAGIC) {
        const struct face_g_snurb *s = (const struct face_g_snurb *)fg;
        ku_log("%sFACE_G_SNURB %p\n", h, (const void *)s);
        ku_log("%s  order (%d, %d)\n", h, s->order[0], s->order[1]);
        pr_knots("%s  U knots: size=%d", h, &s->u);
        // The leading newline ends the line of U knots, and the one in the mesh line ends the V
        // knots.
        pr_knots("\n%s  V knots: size=%d", h, &s->v);
        ku_log("\n%s  Mesh size = (%d X %d), pt_type = %d\n", h, s->s_size[0], s->s_size[1],
               s->pt_type);
        // The bits above the lowest five hold the number of values per control point: a pt_type of
        // 131 is 4 * 32 + 3 and gives 4.
        int nc = s->pt_type >> 5;
        // One pointer runs through the whole mesh, row after row. A 2 by 3 mesh with 4 values per
        // point uses 24 values in all, so the array must hold at least s_size[0] * s_size[1] * nc.
        const fastf_t *pt = s->ctl_points;
        for (int i = 0; pt && i < s->s_size[0]; i++) {
            ku_log("%s  ", h);
            for (int j = 0; j < s->s_size[1]; j++) {
                ku_log(" (%s ", h);
                for (int k = 0; k < nc; k++)
                    ku_log("%f ", *pt++);
                ku_log(")");
            }
            ku_log("\n");
        }
    } else {
        ku_bomb("nmg_pr_fg() bad magic\n");
    }
    pr_leave(&sv);
}

void nmg_pr_lu(const struct loopuse *lu, const char *h)
{
    NMG_CK_LOOPUSE(lu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sLOOPUSE %p\n", h, (const void *)lu);
    // A loopuse hangs from a faceuse, or directly from the shell when it is a wire loop.
    static const struct pr_parent lu_up[] = { { NMG_FACEUSE_MAGIC, "fu_p" },
                                              { NMG_SHELL_MAGIC, "s_p" } };
    // With an unknown parent the dump of this loopuse ends after its heading; neither its links
    // nor its children are followed.
    if (!pr_up(h, lu->up.magic_p, lu_up, 2, "Bad loopuse parent magic\n")) {
        pr_leave(&sv);
        return;
    }
    pr_links(h, &lu->l);
    ku_log("%s%p lumate_p\n", h, (const void *)lu->lumate_p);
    nmg_pr_orient(lu->orientation, h);
    ku_log("%s%p l_p\n", h, (const void *)lu->l_p);
    if (lu->l_p)
        nmg_pr_l(lu->l_p, pr_buf);
    // The magic of the list head itself, in hexadecimal, not that of the first child.
    ku_log("%s%8x down_hd.magic\n", h, (unsigned)lu->down_hd.magic);
    ku_log("%s%p down_hd.forw\n", h, (const void *)lu->down_hd.forw);
    ku_log("%s%p down_hd.back\n", h, (const void *)lu->down_hd.back);
    pr_lu_children(lu, h, nmg_pr_vu, nmg_pr_eu);
    pr_leave(&sv);
}

void nmg_pr_l(const struct loop *l, const char *h)
{
    NMG_CK_LOOP(l);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sLOOP %p\n", h, (const void *)l);
    ku_log("%s%p lu_p\n", h, (const void *)l->lu_p);
    ku_log("%s%p lg_p\n", h, (const void *)l->lg_p);
    // Loop geometry is optional; the check and the bounding box apply only when it is there.
    if (l->lg_p) {
        NMG_CK_LOOP_G(l->lg_p);
        struct pr_saved in;
        const char *hi = pr_enter(pr_buf, &in);
        ku_log("%sLOOP_G %p\n", hi, (const void *)l->lg_p);
        pr_box(hi, l->lg_p->min_pt, l->lg_p->max_pt);
        pr_leave(&in);
    }
    pr_leave(&sv);
}

void nmg_pr_eu(const struct edgeuse *eu, const char *h)
{
    NMG_CK_EDGEUSE(eu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sEDGEUSE %p\n", h, (const void *)eu);
    // A wire edge hangs from the shell, an edge of a loop from its loopuse.
    static const struct pr_parent eu_up[] = { { NMG_SHELL_MAGIC, "s_p" },
                                              { NMG_LOOPUSE_MAGIC, "lu_p" } };
    if (!pr_up(h, eu->up.magic_p, eu_up, 2, "bad edgeuse parent magic\n")) {
        pr_leave(&sv);
        return;
    }
    pr_links(h, &eu->l);
    ku_log("%s%p eumate_p\n", h, (const void *)eu->eumate_p);
    ku_log("%s%p radial_p\n", h, (const void *)eu->radial_p);
    nmg_pr_orient(eu->orientation, h);
    ku_log("%s%p e_p\n", h, (const void *)eu->e_p);
    ku_log("%s%p vu_p\n", h, (const void *)eu->vu_p);
    ku_log("%s%p g.magic_p\n", h, (const void *)eu->g.magic_p);
    {
        struct pr_saved in;
        const char *hi = pr_enter(pr_buf, &in);
        // The edge is not optional here: its fields are read right after the check, unlike the
        // geometry below, which may be null.
        NMG_CK_EDGE(eu->e_p);
        ku_log("%sEDGE %p\n", hi, (const void *)eu->e_p);
        ku_log("%s%p eu_p\n", hi, (const void *)eu->e_p->eu_p);
        pr_leave(&in);
    }
    // Called after the edge block has been left, so EDGE, VERTEXUSE and the edge geometry all
    // stand at the same depth.
    nmg_pr_vu(eu->vu_p, pr_buf);
    if (eu->g.magic_p)
        nmg_pr_eg(eu->g.magic_p, pr_buf);
    pr_leave(&sv);
}

void nmg_pr_eg(const uint32_t *eg, const char *h)
{
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    if (eg && *eg == NMG_EDGE_G_LSEG_MAGIC) {
        const struct edge_g_lseg *g = (const struct edge_g_lseg *)eg;
        ku_log("%sEDGE_G_LSEG %p pt:(%f %f %f)\n", h, (const void *)g, g->e_pt[0], g->e_pt[1],
               g->e_pt[2]);
        // The number of uses is counted by going through the list of edgeuses on this line, so it
        // needs an intact list. The direction is printed as stored, without scaling it to unit
        // length.
        ku_log("%s       eu uses=%d  dir:(%f %f %f)\n", h, (int)ku_list_len(&g->eu_hd2),
               g->e_dir[0], g->e_dir[1], g->e_dir[2]);
    } else if (eg && *eg == NMG_EDGE_G_CNURB_MAGIC) {
        const struct edge_g_cnurb *c = (const struct edge_g_cnurb *)eg;
        ku_log("%sEDGE_G_CNURB %p\n", h, (const void *)c);
        ku_log("%s  order=%d, %d ctl pts, pt_type=%d\n", h, c->order, c->c_size, c->pt_type);
        pr_knots("%s  knot vector (len=%d):", h, &c->k);
        ku_log("\n");
        ku_log("%s  control points: ", h);
        // Values per control point, taken from pt_type as for surfaces. Point i starts at i * nc,
        // so with 3 values per point, point 2 starts at index 6.
        int nc = c->pt_type >> 5;
        for (int i = 0; c->ctl_points && i < c->c_size; i++) {
            ku_log("(");
            for (int k = 0; k < nc; k++)
                ku_log("%f ", c->ctl_points[i * nc + k]);
            ku_log(")");
        }
        ku_log("\n");
    } else {
        // The text names both accepted kinds, although only one magic can be passed as the
        // expected value.
        ku_badmagic(eg, NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg|edge_g_cnurb", __FILE__, __LINE__);
    }
    pr_leave(&sv);
}

void nmg_pr_vu(const struct vertexuse *vu, const char *h)
{
    NMG_CK_VERTEXUSE(vu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sVERTEXUSE %p\n", h, (const void *)vu);
    static const struct pr_parent vu_up[] = { { NMG_SHELL_MAGIC, "s_p" },
                                              { NMG_LOOPUSE_MAGIC, "lu_p" },
                                              { NMG_EDGEUSE_MAGIC, "eu_p" } };
    if (!pr_up(h, vu->up.magic_p, vu_up, 3, "bad vertexuse parent magic\n")) {
        pr_leave(&sv);
        return;
    }
    pr_links(h, &vu->l);
    // Read once and used for both attribute passages below, with 0 for no attribute. An attribute
    // of another kind gets its heading further down but no values, as its layout is not known
    // here.
    uint32_t am = vu->a.magic_p ? *vu->a.magic_p : 0;
    if (am == NMG_VERTEXUSE_A_CNURB_MAGIC) {
        ku_log("%s%p a.cnurb_p\n", h, (const void *)vu->a.cnurb_p);
    } else if (am == NMG_VERTEXUSE_A_PLANE_MAGIC) {
        const fastf_t *n = vu->a.plane_p->N;
        ku_log("%s%p a.plane_p\n", h, (const void *)vu->a.plane_p);
        ku_log("%s normal: %f %f %f\n", h, n[0], n[1], n[2]);
    }
    ku_log("%s%p v_p\n", h, (const void *)vu->v_p);
    nmg_pr_v(vu->v_p, pr_buf);
    // The attribute's values follow the vertex, one level deeper than the vertexuse.
    if (vu->a.magic_p) {
        struct pr_saved in;
        const char *hi = pr_enter(pr_buf, &in);
        ku_log("%sVERTEXUSE_A %p\n", hi, (const void *)vu->a.magic_p);
        if (am == NMG_VERTEXUSE_A_CNURB_MAGIC) {
            const fastf_t *p = vu->a.cnurb_p->param;
            ku_log("%s param=(%g, %g, %g)\n", hi, p[0], p[1], p[2]);
        } else if (am == NMG_VERTEXUSE_A_PLANE_MAGIC) {
            const fastf_t *n = vu->a.plane_p->N;
            ku_log("%s N=(%g, %g, %g)\n", hi, n[0], n[1], n[2]);
        }
        pr_leave(&in);
    }
    pr_leave(&sv);
}

void nmg_pr_v(const struct vertex *v, const char *h)
{
    NMG_CK_VERTEX(v);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sVERTEX %p\n", h, (const void *)v);
    // The address of the list head itself, for comparison with the two links after it: when they
    // equal it, the vertex has no uses.
    ku_log("%s   vu_hd %p\n", h, (const void *)&v->vu_hd);
    ku_log("%s%p vu_hd.forw\n", h, (const void *)v->vu_hd.forw);
    ku_log("%s%p vu_hd.back\n", h, (const void *)v->vu_hd.back);
    ku_log("%s%p vg_p\n", h, (const void *)v->vg_p);
    // A vertex may exist without coordinates, and then the dump ends with the null vg_p line.
    if (v->vg_p) {
        NMG_CK_VERTEX_G(v->vg_p);
        struct pr_saved in;
        const char *hi = pr_enter(pr_buf, &in);
        const fastf_t *c = v->vg_p->coord;
        ku_log("%sVERTEX_G %p %f %f %f = XYZ coord\n", hi, (const void *)v->vg_p, c[0], c[1], c[2]);
        pr_leave(&in);
    }
    pr_leave(&sv);
}

void nmg_pr_s_brief(const struct shell *s, const char *h)
{
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sSHELL %p\n", h, (const void *)s);
    if (!s || s->l.magic != NMG_SHELL_MAGIC) {
        ku_log("bad shell magic\n");
        pr_leave(&sv);
        return;
    }
    // Same walk and order as nmg_pr_s, but the shell's links and attributes are left out and each
    // use gets its brief printer.
    pr_s_children(s, &pr_brief);
    pr_leave(&sv);
}

void nmg_pr_fu_brief(const struct faceuse *fu, const char *h)
{
    NMG_CK_FACEUSE(fu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    const struct face *f = fu->f_p;
    // The plane equation is added only for planar faces. A NURBS face, a face without geometry and
    // a missing face all take the short form.
    if (f && f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        const fastf_t *N = f->g.plane_p->N;
        ku_log("%sFACEUSE %p (%s) f_p=%p fg=%p flip=%d pl= %f %f %f %f\n", h, (const void *)fu,
               nmg_orientation(fu->orientation), (const void *)f, (const void *)f->g.magic_p,
               f->flip, N[0], N[1], N[2], N[3]);
    } else {
        ku_log("%sFACEUSE %p (%s) f_p=%p\n", h, (const void *)fu, nmg_orientation(fu->orientation),
               (const void *)f);
    }
    const struct ku_list *p;
    for (p = fu->lu_hd.forw; p != &fu->lu_hd; p = p->forw)
        nmg_pr_lu_brief((const struct loopuse *)p, pr_buf);
    pr_leave(&sv);
}

void nmg_pr_lu_brief(const struct loopuse *lu, const char *h)
{
    NMG_CK_LOOPUSE(lu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    ku_log("%sLOOPUSE %p, lumate_p=%p (%s) \n", h, (const void *)lu, (const void *)lu->lumate_p,
           nmg_orientation(lu->orientation));
    // The brief form does not look at the loopuse's parent, so an unknown one does not stop it
    // from reaching the children.
    pr_lu_children(lu, h, nmg_pr_vu_brief, nmg_pr_eu_brief);
    pr_leave(&sv);
}

void nmg_pr_eu_brief(const struct edgeuse *eu, const char *h)
{
    NMG_CK_EDGEUSE(eu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    // Edge and geometry appear as addresses only and are not followed, so either may be null here.
    ku_log("%sEDGEUSE %p, g=%p, e_p=%p\n", h, (const void *)eu, (const void *)eu->g.magic_p,
           (const void *)eu->e_p);
    nmg_pr_vu_brief(eu->vu_p, pr_buf);
    pr_leave(&sv);
}

void nmg_pr_vu_brief(const struct vertexuse *vu, const char *h)
{
    NMG_CK_VERTEXUSE(vu);
    struct pr_saved sv;
    h = pr_enter(h, &sv);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    // Coordinates share the line with the addresses when there are any; a vertex without them is
    // printed all the same.
    if (v->vg_p) {
        NMG_CK_VERTEX_G(v->vg_p);
        const fastf_t *c = v->vg_p->coord;
        ku_log("%sVERTEXUSE %p, v=%p, %f %f %f\n", h, (const void *)vu, (const void *)v, c[0], c[1],
               c[2]);
    } else {
        ku_log("%sVERTEXUSE %p, v=%p\n", h, (const void *)vu, (const void *)v);
    }
    pr_leave(&sv);
}

// Prints the edge from its own vertex to its mate's on one line, after the caller's label. Both
// vertices must have coordinates, as these are checked and then read; nmg_eu_to_vlist, in
// contrast, skips such an edge.
void nmg_eu_print_line(const char *s, const struct edgeuse *eu)
{
    NMG_CK_EDGEUSE(eu);
    const struct vertexuse *a = eu->vu_p, *b = eu->eumate_p->vu_p;
    NMG_CK_VERTEXUSE(a);
    NMG_CK_VERTEXUSE(b);
    NMG_CK_VERTEX(a->v_p);
    NMG_CK_VERTEX(b->v_p);
    NMG_CK_VERTEX_G(a->v_p->vg_p);
    NMG_CK_VERTEX_G(b->v_p->vg_p);
    const fastf_t *p = a->v_p->vg_p->coord, *q = b->v_p->vg_p->coord;
    ku_log("%s (%g, %g, %g -> %g, %g, %g)\n", s, p[0], p[1], p[2], q[0], q[1], q[2]);
}

void nmg_pr_ptbl(const char *title, const struct ku_ptbl *tbl, int verbose)
{
    KU_CK_PTBL(tbl);
    ku_log("%s: ku_ptbl array with %ld entries\n", title, (long)tbl->end);
    if (!verbose)
        return;
    for (int64_t i = 0; i < tbl->end; i++) {
        // Each entry that is not null must point to a record that begins with its magic, since
        // that word is read to choose the form of the line.
        const uint32_t *rec = (const uint32_t *)tbl->buffer[i];
        if (!rec) {
            ku_log("  %p NULL entry\n", (const void *)rec);
        } else if (*rec == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu = (const struct edgeuse *)rec;
            // The far end is the vertexuse of the next edgeuse in the list. After the last edgeuse
            // comes the list head, recognised by its different magic, and one more step wraps
            // round: in a loop e1, e2, e3 the far end of e3 is the vertexuse of e1.
            const struct ku_list *n = eu->l.forw;
            if (n->magic != NMG_EDGEUSE_MAGIC)
                n = n->forw;
            ku_log("  %p edgeuse vu=%p, far vu=%p\n", (const void *)eu, (const void *)eu->vu_p,
                   (const void *)((const struct edgeuse *)n)->vu_p);
        } else if (*rec == NMG_VERTEXUSE_MAGIC) {
            ku_log("  %p vertexuse v=%p\n", (const void *)rec,
                   (const void *)((const struct vertexuse *)rec)->v_p);
        } else {
            ku_log("  %p %s\n", (const void *)rec, ku_identify_magic(*rec));
        }
    }
}

/* A vertex-loop parent of a listed vertexuse must hold it as its child. */
static void pr_vert_list_ck_loop(const struct vertexuse *vu)
{
    const struct loopuse *lu = vu->up.lu_p;
    // The list link points at the child's own links, so comparing addresses is enough to prove
    // that parent and child agree.
    if (lu->down_hd.forw == &vu->l)
        return;
    ku_log("ERROR vertexuse's parent disowns us!\n");
    // Both ways end in ku_bomb; the mate's child only decides which message is given.
    if (lu->lumate_p->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC)
        ku_bomb("lumate has vertexuse\n");
    ku_bomb("lumate has garbage\n");
}

// The distances in mag run parallel to the table, so mag needs at least as many values as the
// table has entries. Each entry is taken to be a vertexuse.
void nmg_pr_ptbl_vert_list(const char *s, const struct ku_ptbl *tbl, const fastf_t *mag)
{
    KU_CK_PTBL(tbl);
    ku_log("nmg_pr_ptbl_vert_list(%s):\n", s);
    for (ssize_t i = 0; i < (ssize_t)tbl->end; i++) {
        const struct vertexuse *vu = (const struct vertexuse *)tbl->buffer[i];
        if (vu->l.magic != NMG_VERTEXUSE_MAGIC) {
            ku_log("\tWARNING: vertexuse #%zd has bad MAGIC (%u)\n", i, (unsigned)vu->l.magic);
            // The index moves on past a bad entry, so later vertexuses still get their own
            // distance.
            continue;
        }
        const struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        // Coordinates are required here, not optional, because they are read in the next
        // statement.
        NMG_CK_VERTEX_G(v->vg_p);
        const fastf_t *c = v->vg_p->coord;
        ku_log("%zd\t%g, %g, %g\t", i, c[0], c[1], c[2]);
        uint32_t up = *vu->up.magic_p;
        ku_log("%s", up == NMG_EDGEUSE_MAGIC   ? "EDGEUSE"
                     : up == NMG_LOOPUSE_MAGIC ? "LOOPUSE"
                                               : "vu up UNKNOWN");
        // Only a loop that consists of this one vertexuse can be its direct parent, so only that
        // case is compared. The output line is still open at this point, and an error message
        // would appear in the middle of it.
        if (up == NMG_LOOPUSE_MAGIC)
            pr_vert_list_ck_loop(vu);
        ku_log("\tv=%p, vu=%p, dist=%g\n", (const void *)v, (const void *)vu, mag[i]);
    }
}
