/* The flattened face's table order at its level band: points whose
 * heights differ by less than the band are level and go left to right
 * whichever of them the loop enters first; points further apart go top
 * down.  Each expected order is written out by hand. */
#include <string>
#include <vector>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_tri2d.h"

namespace {

struct XY {
    double x, y;
};

std::vector<XY> table_order(const struct tbl2d *tbl)
{
    std::vector<XY> out;
    const struct pt2d *p;
    KU_LIST_FOR(p, const struct pt2d, &tbl->l) out.push_back({ p->coord[0], p->coord[1] });
    return out;
}

class TriTable : public NmgModel {
  protected:
    struct shell *s = nullptr;
    void SetUp() override
    {
        NmgModel::SetUp();
        s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    }
};

} // namespace

TEST_F(TriTable, LevelPointsGoLeftToRightWhicheverIsEnteredFirst)
{
    const double up = 1 + 5e-11, down = 1 - 5e-11, far = 1 + 2e-10;
    struct Case {
        const char *name;
        std::vector<nf::P3> pts; /* counter-clockwise, entered in this order */
        std::vector<XY> order;
    } cases[] = {
        /* the right-hand corner, 5e-11 higher, comes after the left-hand one */
        { "higher right entered after the left",
          { { 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, up, 0 } },
          { { 0, 1 }, { 1, up }, { 0, 0 }, { 1, 0 } } },
        { "lower right entered after the left",
          { { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, down, 1 } },
          { { 0, 1 }, { 1, down }, { 0, 0 }, { 1, 0 } } },
        { "higher left entered after the right",
          { { 1, 1, 2 }, { 0, up, 2 }, { 0, 0, 2 }, { 1, 0, 2 } },
          { { 0, up }, { 1, 1 }, { 0, 0 }, { 1, 0 } } },
        { "lower left entered after the right",
          { { 1, 1, 3 }, { 0, down, 3 }, { 0, 0, 3 }, { 1, 0, 3 } },
          { { 0, down }, { 1, 1 }, { 0, 0 }, { 1, 0 } } },
        /* outside the band the higher point leads, wherever it stands */
        { "right 2e-10 higher entered after the left",
          { { 0, 1, 4 }, { 0, 0, 4 }, { 1, 0, 4 }, { 1, far, 4 } },
          { { 1, far }, { 0, 1 }, { 0, 0 }, { 1, 0 } } },
        /* a level row of three entered right to left */
        { "three level points entered right to left",
          { { 2, up, 5 }, { 1, 1, 5 }, { 0, down, 5 }, { 1, -1, 5 } },
          { { 0, down }, { 1, 1 }, { 2, up }, { 1, -1 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<struct vertex *> v(c.pts.size(), nullptr);
        struct faceuse *fu = nf::face(s, v, c.pts, &tol);
        const fastf_t pl[4] = { 0, 0, 1, c.pts[0].z };
        nmg_face_g(fu, pl);
        mat_t mat;
        struct tbl2d *tbl = nmg_flat_face_table(fu, mat, &tol);
        std::vector<XY> got = table_order(tbl);
        ASSERT_EQ(got.size(), c.order.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.order[i].x) << "entry " << i;
            EXPECT_EQ(got[i].y, c.order[i].y) << "entry " << i;
        }
        nmg_tbl2d_free(tbl);
    }
}
