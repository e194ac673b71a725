/* Face drawings as plot3 commands, checked byte by byte. */
#include <cstdio>
#include <string>

#include "nmg_faces.h"
#include "nmg_fixture.h"
#include "voziva/nmg_plot.h"

namespace {

/* Everything written to a temporary stream by fn. */
template <class F> std::string plotted(F &&fn)
{
    FILE *fp = tmpfile();
    fn(fp);
    std::string out;
    rewind(fp);
    int c;
    while ((c = fgetc(fp)) != EOF)
        out.push_back((char)c);
    fclose(fp);
    return out;
}

/* A plot3 command of three big-endian doubles. */
std::string cmd3(char letter, double x, double y, double z)
{
    std::string s(1, letter);
    for (double d : { x, y, z }) {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        for (int i = 7; i >= 0; i--)
            s.push_back((char)(bits >> (8 * i)));
    }
    return s;
}

} // namespace

class Plot : public NmgModel {};

TEST_F(Plot, FaceLoopsAsClosedPolylinesOnce)
{
    struct shell *s = NMG_LIST_FIRST(struct shell, &nmg_mrsv(m)->s_hd);
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nf::face(s, v, { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 2, 0 } }, &tol);
    std::vector<char> tab((size_t)m->maxindex + 1, 0);
    std::string got = plotted([&](FILE *fp) { nmg_pl_fu(fp, fu, tab.data(), 1, 2, 3, nullptr); });
    std::string want = std::string("C\x01\x02\x03", 4);
    const struct edgeuse *eu;
    bool first = true;
    KU_LIST_FOR(eu, const struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
    {
        const double *c = eu->vu_p->v_p->vg_p->coord;
        want += cmd3(first ? 'O' : 'Q', c[0], c[1], c[2]);
        first = false;
    }
    const double *c0 =
        NMG_LIST_FIRST(struct edgeuse, &NMG_LIST_FIRST(struct loopuse, &fu->lu_hd)->down_hd)
            ->vu_p->v_p->vg_p->coord;
    want += cmd3('Q', c0[0], c0[1], c0[2]);
    EXPECT_EQ(got, want);
    /* marked: a second call draws nothing */
    EXPECT_EQ(plotted([&](FILE *fp) { nmg_pl_fu(fp, fu, tab.data(), 1, 2, 3, nullptr); }), "");
    /* without its debug bit the two-face file is not made */
    nmg_pl_2fu("never%d.plot3", fu, fu, 1, nullptr);
    FILE *f = fopen("never1.plot3", "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}
