/*
 * main.cpp: bench_bot_peer, ray speed on large triangle meshes, ours
 * beside the peer kernel's on the same triangles and the same rays.
 *
 * For each mesh (a closed sphere and a random soup of about 10^6
 * triangles): REPS rounds of preparation on one thread and on all,
 * interleaved ours / peer; then REPS rounds of every pass (coherent grid
 * and incoherent rays, first hit and every hit, one thread and all),
 * each ours then the peer's on the same blocks of rays.  Prints the
 * medians, rays per second per thread, the ratio ours / peer and the goal
 * beside it, then the agreement of first-hit distances.
 *
 * Environment (defaults in brackets): BOTPEER_REPS [3], BOTPEER_TRIS
 * [1048576], BOTPEER_GRID [1024] (side of the coherent grid),
 * BOTPEER_RAYS [1000000] (incoherent rays, rounded up to whole blocks),
 * BOTPEER_MESHES ["sphere soup"], BOTPEER_THREADS [every processor],
 * BOTPEER_BUDGET [20] (seconds after which our pass starts no new block:
 * the piece path can run at 100 rays/s; the peer then shoots the same
 * blocks) and BOTPEER_TOL [1e-6] (distance agreement, a fraction of the
 * box's diagonal).  VIRER_BOT_MINTIE applies to our side as for any user.
 *
 * Invariant: results are printed, never judged; the exit status only
 * says whether the run could be made.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bot_peer.h"
#include "ku/parallel.h"

using namespace botpeer;

namespace {

const double kFirstGoal = 0.5; /* of the peer's rate per thread */
const double kEveryGoal = 0.5;
const double kBuildGoal1 = 0.5; /* seconds, one thread */
const double kBuildGoalAll = 0.15;
const size_t kListed = 5;    /* disagreements listed with their rays */
const size_t kChecked = 200; /* disagreements judged by the brute force */

struct Settings {
    int reps, grid, threads;
    size_t tris, rays;
    double budget, tol;
    std::string meshes;
};

long env_long(const char *name, long dflt)
{
    const char *s = getenv(name);
    return s && *s ? strtol(s, nullptr, 10) : dflt;
}

double env_double(const char *name, double dflt)
{
    const char *s = getenv(name);
    return s && *s ? strtod(s, nullptr) : dflt;
}

Settings settings()
{
    Settings s;
    s.reps = (int)std::max(1L, env_long("BOTPEER_REPS", 3));
    s.tris = (size_t)std::max(12L, env_long("BOTPEER_TRIS", 1048576));
    s.grid = (int)std::max(1L, env_long("BOTPEER_GRID", 1024));
    s.rays = (size_t)std::max(1L, env_long("BOTPEER_RAYS", 1000000));
    s.rays = (s.rays + kBlock - 1) / kBlock * kBlock;
    s.threads = (int)std::max(1L, env_long("BOTPEER_THREADS", (long)ku_avail_cpus()));
    s.budget = env_double("BOTPEER_BUDGET", 20);
    s.tol = env_double("BOTPEER_TOL", 1e-6);
    const char *m = getenv("BOTPEER_MESHES");
    s.meshes = m && *m ? m : "sphere soup";
    return s;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

/* One ray set of a mesh, with the answers of its latest passes. */
struct RaySet {
    const char *name;
    std::vector<Ray> rays;
    size_t nblocks() const
    {
        return rays.size() / kBlock;
    }
    std::vector<double> ours_first, peer_first;
    std::vector<int> ours_hits, peer_hits;
    size_t first_blocks = 0; /* shot by both first-hit passes */
    size_t every_blocks = 0;
};

/* One line of the table: a set, a mode and a thread count over rounds. */
struct Line {
    RaySet *set;
    int onehit, threads;
    std::vector<double> ours, peer; /* rays/s per thread, per round */
    size_t rays = 0;
};

void build_rounds(const Settings &s, Ours *o, Peer *p)
{
    std::vector<double> o1, p1, oa, pa;
    for (int r = 0; r < s.reps; r++) {
        o1.push_back(ours_prep(o, 1));
        if (p)
            p1.push_back(peer_build(p, 1));
        if (s.threads > 1) {
            oa.push_back(ours_prep(o, s.threads));
            if (p)
                pa.push_back(peer_build(p, s.threads));
        }
    }
    if (p && s.threads == 1)
        peer_build(p, 0); /* the scene to shoot */
    printf("  prepared state: %.0f bytes per triangle\n", ours_bytes_per_tri(o));
    printf("  build  1 thread  : ours %7.3f s", median(o1));
    if (p)
        printf("   peer %7.3f s   ratio %5.2f", median(p1), median(o1) / median(p1));
    printf("   goal ours < %.2f s: %s\n", kBuildGoal1, verdict(median(o1) < kBuildGoal1));
    if (s.threads > 1) {
        printf("  build %2d threads : ours %7.3f s", s.threads, median(oa));
        if (p)
            printf("   peer %7.3f s   ratio %5.2f", median(pa), median(oa) / median(pa));
        printf("   goal ours < %.2f s: %s\n", kBuildGoalAll, verdict(median(oa) < kBuildGoalAll));
    }
}

/* One round of one line: ours, then the peer on the blocks ours shot. */
void shoot_round(const Settings &s, Ours *o, Peer *p, Line *ln)
{
    RaySet &rs = *ln->set;
    Pass pass;
    pass.rays = rs.rays.data();
    pass.nblocks = rs.nblocks();
    pass.threads = ln->threads;
    pass.onehit = ln->onehit;
    pass.budget = s.budget;
    pass.first = ln->onehit ? rs.ours_first.data() : nullptr;
    pass.hits = ln->onehit ? nullptr : rs.ours_hits.data();
    PassResult ro = ours_pass(o, pass);
    ln->rays = ro.rays();
    ln->ours.push_back((double)ro.rays() / ro.seconds / ln->threads);
    if (!p)
        return;
    pass.nblocks = ro.blocks;
    pass.budget = 0;
    pass.first = ln->onehit ? rs.peer_first.data() : nullptr;
    pass.hits = ln->onehit ? nullptr : rs.peer_hits.data();
    PassResult rp = peer_pass(p, pass);
    ln->peer.push_back((double)rp.rays() / rp.seconds / ln->threads);
    size_t &done = ln->onehit ? rs.first_blocks : rs.every_blocks;
    done = std::max(done, ro.blocks);
}

void print_line(const Line &ln, bool peer)
{
    double ours = median(ln.ours);
    printf("  %-10s %-5s %2d thr: ours %8.3g M/s/thr", ln.set->name, ln.onehit ? "first" : "every",
           ln.threads, ours * 1e-6);
    if (peer) {
        double theirs = median(ln.peer), goal = ln.onehit ? kFirstGoal : kEveryGoal;
        printf("   peer %8.3g M/s/thr   ratio %8.3g   goal >= %.2f: %s", theirs * 1e-6,
               ours / theirs, goal, verdict(ours >= goal * theirs));
    }
    printf("   (%zu rays)\n", ln.rays);
}

/* The nearest crossing ahead of r's origin by the long-double test of
 * every triangle (NaN for none): the truth a disagreement is judged by. */
double brute_first(const Mesh &m, const Ray &r)
{
    for (const BotCross &c : bot_brute_hits(m.m, r.o, r.d))
        if (c.t > 0)
            return (double)c.t;
    return NAN;
}

/* First-hit distances and every-hit counts of both sides, ray by ray;
 * the first distance disagreements listed with the brute force. */
void print_agreement(const Mesh &m, const RaySet &rs, double tol)
{
    size_t n = rs.first_blocks * kBlock, hitmiss = 0, far = 0, hits = 0;
    size_t checked = 0, ours_right = 0, peer_right = 0;
    double worst = 0;
    auto same = [tol](double x, double y) {
        return std::isnan(x) ? std::isnan(y) : !std::isnan(y) && fabs(x - y) <= tol;
    };
    for (size_t i = 0; i < n; i++) {
        double a = rs.ours_first[i], b = rs.peer_first[i];
        bool both = !std::isnan(a) && !std::isnan(b);
        if (std::isnan(a) != std::isnan(b))
            hitmiss++;
        if (both) {
            hits++;
            worst = std::max(worst, fabs(a - b));
        }
        if (same(a, b))
            continue;
        far += both;
        if (checked >= kChecked)
            continue;
        checked++;
        const Ray &r = rs.rays[i];
        double t = brute_first(m, r);
        ours_right += same(a, t);
        peer_right += same(b, t);
        if (checked <= kListed)
            printf("    ray %zu -p %.17g %.17g %.17g -d %.17g %.17g %.17g: ours %.9g peer %.9g "
                   "brute force %.9g\n",
                   i, r.o[0], r.o[1], r.o[2], r.d[0], r.d[1], r.d[2], a, b, t);
    }
    printf("  agree %-10s first hit: %zu rays, %zu hit by both, hit/miss differ %zu, "
           "distance off by more than %.3g: %zu, largest difference %.3g\n",
           rs.name, n, hits, hitmiss, tol, far, worst);
    if (checked)
        printf("  agree %-10s brute force on %zu of the differing rays: ours right on %zu, "
               "peer on %zu\n",
               rs.name, checked, ours_right, peer_right);
    size_t ne = rs.every_blocks * kBlock;
    if (!ne)
        return;
    double so = 0, sp = 0;
    size_t differ = 0;
    for (size_t i = 0; i < ne; i++) {
        so += rs.ours_hits[i];
        sp += rs.peer_hits[i];
        differ += rs.ours_hits[i] != rs.peer_hits[i];
    }
    printf("  agree %-10s every hit: %zu rays, hits per ray ours %.3f peer %.3f, "
           "counts differ on %zu rays\n",
           rs.name, ne, so / (double)ne, sp / (double)ne, differ);
}

void run_mesh(const Settings &s, const Mesh &m)
{
    double diag = 0;
    for (int k = 0; k < 3; k++)
        diag += (m.hi[k] - m.lo[k]) * (m.hi[k] - m.lo[k]);
    diag = sqrt(diag);
    printf("%s: %zu triangles, %s, box diagonal %.1f mm\n", m.name.c_str(), m.m.faces(),
           m.closed ? "closed solid" : "unoriented surface", diag);
    fflush(stdout);
    Ours *o = ours_open(m, s.threads);
    Peer *p = peer_available() ? peer_open(m) : nullptr;
    build_rounds(s, o, p);
    fflush(stdout);
    RaySet sets[2];
    sets[0].name = "coherent";
    sets[0].rays = rays_coherent(m, s.grid);
    sets[1].name = "incoherent";
    sets[1].rays = rays_incoherent(m, s.rays, 7);
    std::vector<Line> lines;
    for (RaySet &rs : sets) {
        size_t n = rs.rays.size();
        rs.ours_first.assign(n, NAN);
        rs.peer_first.assign(n, NAN);
        rs.ours_hits.assign(n, 0);
        rs.peer_hits.assign(n, 0);
        for (int onehit : { 1, 0 })
            for (int t : { 1, s.threads })
                if (t == 1 || s.threads > 1)
                    lines.push_back({ &rs, onehit, t, {}, {}, 0 });
    }
    for (int r = 0; r < s.reps; r++)
        for (Line &ln : lines) {
            shoot_round(s, o, p, &ln);
            fprintf(stderr, "bot_peer: %s %s %s %d thr round %d: ours %.3g peer %.3g M/s/thr\n",
                    m.name.c_str(), ln.set->name, ln.onehit ? "first" : "every", ln.threads, r + 1,
                    ln.ours.back() * 1e-6, p ? ln.peer.back() * 1e-6 : 0.0);
        }
    for (const Line &ln : lines)
        print_line(ln, p != nullptr);
    if (p)
        for (const RaySet &rs : sets)
            print_agreement(m, rs, s.tol * diag);
    fflush(stdout);
    peer_close(p);
    ours_close(o);
}

} // namespace

int main()
{
    Settings s = settings();
    FILE *up = popen("uptime", "r");
    char load[256] = "";
    if (up) {
        if (!fgets(load, sizeof(load), up))
            load[0] = 0;
        pclose(up);
    }
    load[strcspn(load, "\n")] = 0;
    const char *mintie = getenv("VIRER_BOT_MINTIE");
    printf("bot_peer: %zu processors, %d threads;%s\n", ku_avail_cpus(), s.threads,
           strstr(load, "load") ? strstr(load, "load") - 1 : "");
    printf("bot_peer: VIRER_BOT_MINTIE=%s; %d rounds; coherent %dx%d, incoherent %zu rays; "
           "budget %.0f s per pass\n",
           mintie ? mintie : "(unset)", s.reps, s.grid, s.grid, s.rays, s.budget);
    if (peer_available())
        printf("bot_peer: peer %s, default scene flags and build quality\n",
               peer_version().c_str());
    else
        printf("bot_peer: no peer kernel (Embree 3 not found when configured): ours only\n");
    int n = (int)lround(sqrt((double)s.tris / 12));
    for (const char *p = s.meshes.c_str(); *p;) {
        size_t len = strcspn(p, " ,");
        std::string name(p, len);
        p += len + (p[len] != 0);
        if (name.empty())
            continue;
        if (name == "sphere")
            run_mesh(s, mesh_sphere(n < 1 ? 1 : n));
        else if (name == "soup")
            run_mesh(s, mesh_soup(s.tris, 42));
        else {
            fprintf(stderr, "bot_peer: no mesh %s (sphere, soup)\n", name.c_str());
            return 2;
        }
    }
    return 0;
}
