/*
 * Tests of the engine record printers: regions, prepared solids,
 * tolerances and node-per-line trees, against hand-written text.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "kt_fatal.h"
#include "ku/log.h"
#include "ku/magic.h"
#include "ku/malloc.h"
#include "ku/ptbl.h"
#include "kn/tol.h"
#include "kn/vlist.h"
#include "virer/directory.h"
#include "virer/functab.h"
#include "virer/rt_pr.h"
#include "virer/rt_tree.h"
#include "virer/tree.h"

namespace {

// Formats a pointer with %p, as the printers do. Addresses differ from run to run, so the expected
// texts are built from the records' own addresses.
std::string addr(const void *p)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// A prepared solid made by hand, without a database, holding what the printers read. st_dp points
// into the same object, so a copy would still refer to the original's directory entry.
struct PrSolid {
    struct directory dir;
    struct soltab st;
    PrSolid(const char *name, int id, int bit)
    {
        memset(&dir, 0, sizeof(dir));
        dir.d_magic = RT_DIR_MAGIC;
        // The name is borrowed, not copied: the caller's string must outlive the solid.
        dir.d_namep = const_cast<char *>(name);
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.st_dp = &dir;
        st.st_id = id;
        st.st_bit = bit;
        // Indexes the type table directly, so id must be a valid row here. A test that wants a bad
        // id sets st_id afterwards.
        st.st_functab = &OBJ[id];
        ku_ptbl_init(&st.st_regions, 8, "test st_regions");
    }
    ~PrSolid()
    {
        ku_ptbl_free(&st.st_regions);
    }
};

union tree *solid_leaf(struct soltab *stp)
{
    union tree *tp = db_tree_new_node(OP_SOLID);
    // The leaf refers to the solid without owning it; freeing the node leaves the solid to its
    // PrSolid.
    tp->tr_a.tu_stp = stp;
    return tp;
}

union tree *binary(int op, union tree *l, union tree *r)
{
    union tree *tp = db_tree_new_node(op);
    // The operands now hang from the new node, so freeing the top with free_nodes releases the
    // whole tree.
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

/* Frees the nodes only; the solids belong to the test. */
void free_nodes(union tree *tp)
{
    if (!tp)
        return;
    // Operands go before the node that points to them. Just these three operators are followed; a
    // tree with OP_NOT or OP_XOR has to be freed by hand.
    if (tp->tr_op == OP_UNION || tp->tr_op == OP_INTERSECT || tp->tr_op == OP_SUBTRACT) {
        free_nodes(tp->tr_b.tb_left);
        free_nodes(tp->tr_b.tb_right);
    }
    // A database leaf carries a name and perhaps a matrix besides the node, so it goes through the
    // library's own tree release.
    if (tp->tr_op == OP_DB_LEAF) {
        db_free_tree(tp, nullptr);
        return;
    }
    ku_free(tp, "test tree node");
}

} // namespace

TEST(RtPrRegion, PrintsEveryLineOfAFullRegion)
{
    rt_tree_install_hooks(); /* solid names in tree texts */
    PrSolid a("a", ID_SPH, 0), b("b", ID_SPH, 1);
    union tree *tp = binary(OP_UNION, solid_leaf(&a.st), solid_leaf(&b.st));
    char name[] = "/top/r1";
    char shader[] = "plastic";
    struct region reg;
    // Fields not set below stay zero or null, so the expected text depends on nothing left on the
    // stack.
    memset(&reg, 0, sizeof(reg));
    reg.l.magic = RT_REGION_MAGIC;
    reg.reg_name = name;
    reg.reg_treetop = tp;
    reg.reg_bit = 3;
    reg.reg_instance = 2;
    reg.reg_region_id = 1000;
    reg.reg_aircode = 0;
    reg.reg_material_code = 1;
    reg.reg_line_of_sight = 100;
    reg.reg_is_fastgen = 2;
    reg.reg_material.ma_color_set = 1;
    reg.reg_material.ma_color[0] = 1.0f;
    // The printed channel is cut, not rounded: 0.5 * 255 = 127.5 appears as 127.
    reg.reg_material.ma_color[1] = 0.5f;
    reg.reg_material.ma_color[2] = 0.0f;
    // A float near 300 cannot hold so small a fraction, so the stored value is exactly 300.
    reg.reg_material.ma_temperature = 300.00000001f;
    reg.reg_material.ma_shader = shader;
    {
        kt::LogCapture cap;
        rt_pr_region(&reg);
        EXPECT_EQ(cap.text, "REGION /top/r1 (bit 3)\n"
                            "instnum=2, id=1000, air=0, velt_material=1, los=100\n"
                            "reg_is_fastgen = volume mode\n"
                            "Color 255 127 0\n"
                            "Temperature 300 degrees K\n"
                            "Shader 'plastic'\n"
                            "/top/r1 2  (a) u (b) \n");
    }
    /* A plain region prints only the two number lines and the tree. */
    reg.reg_is_fastgen = 1;
    // The colour values stay in place: the cleared flag alone keeps the colour line out. A zero
    // temperature and a null shader leave out their lines in the same way.
    reg.reg_material.ma_color_set = 0;
    reg.reg_material.ma_temperature = 0;
    reg.reg_material.ma_shader = nullptr;
    {
        kt::LogCapture cap;
        rt_pr_region(&reg);
        EXPECT_EQ(cap.text, "REGION /top/r1 (bit 3)\n"
                            "instnum=2, id=1000, air=0, velt_material=1, los=100\n"
                            "reg_is_fastgen = plate mode\n"
                            "/top/r1 2  (a) u (b) \n");
    }
    free_nodes(tp);
}

TEST(RtPrSoltab, LogsHeaderAndRadiiAndPrintsBoundsOnStderr)
{
    PrSolid s("ball", ID_SPH, 4);
    /* An unprepared solid has no record for the row's own print slot. */
    static struct rt_functab row = OBJ[ID_SPH];
    // The slot is cleared in a copy of the sphere's row, so the shared OBJ table stays as it is
    // for other tests.
    row.ft_print = nullptr;
    s.st.st_functab = &row;
    // So close to 2 that the shortened number format prints 2, while 2.5 below keeps its fraction.
    s.st.st_aradius = 1.99999999999;
    s.st.st_bradius = 2.5;
    KN_VSET(s.st.st_center, 1, 2, 3);
    KN_VSET(s.st.st_min, -1, 0, 1);
    KN_VSET(s.st.st_max, 3, 4, 5);
    kt::LogCapture cap;
    // The output goes two ways: header and radii to the log, centre and box to stderr. Each needs
    // its own capture.
    testing::internal::CaptureStderr();
    rt_pr_soltab(&s.st);
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this checks that the log begins with
    // the header. What follows, such as the region table, is looked for separately.
    EXPECT_EQ(cap.text.rfind("------------ ball (bit 4) SPH ------------\n"
                             "Approx Sph Radius = 2\n"
                             "Bounding Sph Radius = 2.5\n",
                             0),
              0u)
        << cap.text;
    EXPECT_NE(cap.text.find("st_regions"), std::string::npos);
    EXPECT_NE(err.find("Bound Sph CENTER (1.000000, 2.000000, 3.000000)\n"
                       "Bound RPP min (-1.000000, 0.000000, 1.000000)\n"
                       "Bound RPP max (3.000000, 4.000000, 5.000000)\n"),
              std::string::npos)
        << err;
}

TEST(RtPrSoltab, BadTypeIdIsFatal)
{
    for (int id : { 0, 47, -1 }) {
        PrSolid s("bad", ID_SPH, 0);
        // Set after construction, because the constructor uses the id as an index into OBJ. The
        // three values try zero, a number past the known types and a negative one.
        s.st.st_id = id;
        kt::LogCapture cap;
        std::string msg;
        EXPECT_TRUE(kt::raises_fatal([&] { rt_pr_soltab(&s.st); }, &msg)) << id;
        EXPECT_NE(msg.find("rt_pr_soltab:  bad id"), std::string::npos);
        // The offending number goes to the log, apart from the fatal message, so both are checked.
        EXPECT_NE(cap.text.find("id=" + std::to_string(id) + ".\n"), std::string::npos);
    }
}

TEST(RtPrTol, PrintsTheFourFields)
{
    struct kn_tol tol = KN_TOL_INIT_DEFAULT;
    kt::LogCapture cap;
    rt_pr_tol(&tol);
    EXPECT_EQ(cap.text,
              addr(&tol) +
                  " TOL 5.000000e-04 (sq=2.500000e-07) perp=1.000000e-06, para=9.999990e-01\n");
    // Without its magic number the record is refused with a fatal error instead of being printed.
    tol.magic = 0;
    EXPECT_TRUE(kt::raises_fatal([&] { rt_pr_tol(&tol); }));
}

TEST(RtPrTree, OneNodePerLineOperandsDeeper)
{
    PrSolid a("a", ID_SPH, 0), b("b", ID_SPH, 1);
    static const fastf_t mat[16] = { 1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    union tree *la = solid_leaf(&a.st);
    union tree *lb = solid_leaf(&b.st);
    // The matrix moves by 5 in x, but the printer shows just that there is one. The leaf d.s, made
    // with null, gets no such note.
    union tree *leaf = db_tree_new_leaf("c.s", mat);
    union tree *plain = db_tree_new_leaf("d.s", nullptr);
    union tree *minus = binary(OP_SUBTRACT, lb, leaf);
    union tree *inter = binary(OP_INTERSECT, minus, plain);
    // The tree is a u ((b - c.s) + d.s), with + for intersection. Its depth of four levels shows
    // the indent growing.
    union tree *top = binary(OP_UNION, la, inter);
    kt::LogCapture cap;
    rt_pr_tree(top, 0);
    // A node comes before its operands, left before right. One space follows the address at level
    // 0 and two more are added per level, so b at level 3 has seven.
    EXPECT_EQ(cap.text, addr(top) + " UNION\n" + addr(la) + "   SOLID a (bit 0)\n" + addr(inter) +
                            "   INTERSECT\n" + addr(minus) + "     MINUS\n" + addr(lb) +
                            "       SOLID b (bit 1)\n" + addr(leaf) +
                            "       DB_LEAF c.s (matrix)\n" + addr(plain) + "     DB_LEAF d.s\n");
    free_nodes(top);
}

TEST(RtPrTree, UnaryAndOddOperators)
{
    union tree *nop = db_tree_new_node(OP_NOP);
    union tree *no = db_tree_new_node(OP_NOT);
    // OP_NOT has one operand, kept on the left; the printer must not go on to the right.
    no->tr_b.tb_left = nop;
    union tree *x = binary(OP_XOR, no, db_tree_new_node(OP_NOP));
    union tree *odd = db_tree_new_node(OP_XNOP);
    kt::LogCapture cap;
    // Starting at level 1 indents the top node by three spaces, as if it hung below another one.
    rt_pr_tree(x, 1);
    rt_pr_tree(odd, 0);
    // An operator the printer has no name for is shown by its number in hex after the x: a is 10.
    EXPECT_EQ(cap.text, addr(x) + "   XOR\n" + addr(no) + "     NOT\n" + addr(nop) +
                            "       NOP\n" + addr(x->tr_b.tb_right) + "     NOP\n" + addr(odd) +
                            " Unknown op=xa\n");
    // free_nodes does not go below OP_XOR or OP_NOT, so the nodes are freed one by one. The right
    // operand goes first, while x can still be read to find it.
    ku_free(x->tr_b.tb_right, "t");
    ku_free(nop, "t");
    ku_free(no, "t");
    ku_free(x, "t");
    ku_free(odd, "t");
}

namespace {

std::string vlist_text(const struct ku_list *hd)
{
    std::string out;
    // The list is a ring closed by its head, so the walk ends on coming back to hd; an empty list
    // gives an empty text.
    for (const struct ku_list *l = hd->forw; l != hd; l = l->forw) {
        const struct kn_vlist *vp = reinterpret_cast<const struct kn_vlist *>(l);
        // Slots past nused hold no commands. Chunk borders leave no mark in the text, so lists
        // split differently still compare equal.
        for (size_t i = 0; i < vp->nused; i++)
            out += std::to_string(vp->cmd[i]) + ":" + std::to_string(vp->pt[i][0]) + "," +
                   std::to_string(vp->pt[i][1]) + "," + std::to_string(vp->pt[i][2]) + ";";
    }
    return out;
}

void vlist_release(struct ku_list *hd)
{
    while (hd->forw != hd) {
        struct ku_list *l = hd->forw;
        // Unlinked before it is freed, so the head always points at a live chunk or at itself,
        // which ends the loop.
        ku_list_dequeue(l);
        ku_free(l, "test vlist chunk");
    }
}

} // namespace

TEST(RtVlistCopy, CopiesCommandsAndLeavesSourceAlone)
{
    struct ku_list src, dst, fr;
    ku_list_init(&src);
    ku_list_init(&dst);
    ku_list_init(&fr);
    point_t p;
    for (int i = 0; i < 50; i++) {
        KN_VSET(p, i, 2 * i, 3 * i);
        // The first point moves the pen and the other 49 draw, so the copy must carry the commands
        // as well as the points.
        kn_vlist_append(&src, &fr, p, i == 0 ? KN_VLIST_LINE_MOVE : KN_VLIST_LINE_DRAW);
    }
    // Taken before the copy, so it can also show that the source was not changed.
    std::string before = vlist_text(&src);
    rt_vlist_copy(&dst, &src);
    EXPECT_EQ(vlist_text(&dst), before);
    EXPECT_EQ(vlist_text(&src), before);
    // The last point, i = 49, gives 49, 98 and 147 with the draw command. Finding it shows that
    // the text compared above reaches the end of the list.
    EXPECT_NE(before.find("1:49.000000,98.000000,147.000000;"), std::string::npos);
    vlist_release(&src);
    vlist_release(&dst);
}
