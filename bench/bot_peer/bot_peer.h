/*
 * bot_peer.h: what the mesh ray comparison's two sides share: the
 * meshes, the ray sets, one timed pass over a ray set, and the two sides'
 * interfaces (ours through the database and rt_shootray, the peer
 * kernel's when it is installed).
 *
 * Invariant: a ray set is cut into blocks of kBlock rays; a pass shoots
 * the blocks 0 .. k-1 for some k, each whole, so two passes that shoot
 * k blocks shoot the same rays.  Both sides thread a pass the same way
 * (ku_parallel, blocks taken from one counter).
 */
#ifndef BENCH_BOT_PEER_H
#define BENCH_BOT_PEER_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "../../tests/virer/primitives/bot_ray_test_util.h"

namespace botpeer {

const size_t kBlock = 1024;

struct Ray {
    double o[3], d[3]; /* d unit */
};

/* One mesh of the comparison and where its rays come from. */
struct Mesh {
    std::string name;
    BotMesh m;
    bool closed;      /* a closed solid (else a soup, shot as a surface) */
    double lo[3], hi[3]; /* the vertices' box */
};

/* The closed sphere (n per cube edge: 12 n^2 triangles) or the soup of
 * nsoup triangles, in millimetres. */
Mesh mesh_sphere(int n);
Mesh mesh_soup(size_t nsoup, uint64_t seed);

/* The n x n orthographic grid down -z over the box, one row per block,
 * rows in bit-reversed order (any prefix of blocks samples the whole
 * picture) when n is a power of two, else in order. */
std::vector<Ray> rays_coherent(const Mesh &m, int n);

/* count rays (a multiple of kBlock) from random points of the sphere of
 * 1.5 times the box's half diagonal towards random points of the box. */
std::vector<Ray> rays_incoherent(const Mesh &m, size_t count, uint64_t seed);

/* One pass: what to shoot and where the answers go. */
struct Pass {
    const Ray *rays = nullptr;
    size_t nblocks = 0;  /* blocks of the set */
    int threads = 1;
    int onehit = 1;      /* 1: nearest hit only; 0: every hit */
    double budget = 0;   /* > 0: no block starts after this many seconds */
    double *first = nullptr; /* per ray: first-hit distance, NaN for a miss */
    int *hits = nullptr;     /* per ray: hits (every-hit passes) */
};

/* What a pass did. */
struct PassResult {
    double seconds = 0;
    size_t blocks = 0; /* blocks shot: 0 .. blocks-1 */
    size_t rays() const
    {
        return blocks * kBlock;
    }
};

/* The block counter and clock of one running pass. */
struct PassRun {
    const Pass *p;
    std::atomic<size_t> next{ 0 };
    std::atomic<int> stop{ 0 };
    std::atomic<int> thread_no{ 0 };
    double t0;
    /* The next block to shoot, or -1 when the pass is over. */
    long take();
};

/* Seconds on a steady clock. */
double now_seconds();

/* Run body(thread index, run) on p.threads threads of ku_parallel and
 * time it. */
PassResult pass_run(const Pass &p, void *side, void (*body)(int t, PassRun *run, void *side));

/* Our side: the mesh as a bot in an in-memory database, one region. */
struct Ours;
Ours *ours_open(const Mesh &m, int max_threads);
/* Prepare a new instance (the old one freed) on ncpu: seconds of
 * rt_gettrees + rt_prep_parallel. */
double ours_prep(Ours *o, int ncpu);
/* Bytes of prepared state per triangle of the current instance. */
double ours_bytes_per_tri(const Ours *o);
PassResult ours_pass(Ours *o, const Pass &p);
void ours_close(Ours *o);

/* The peer kernel: null from peer_open when it is not built in. */
struct Peer;
bool peer_available();
std::string peer_version();
Peer *peer_open(const Mesh &m);
/* Build the scene of the mesh on ncpu threads (0: all); seconds.  The
 * scene of the last build on all threads is the one shot. */
double peer_build(Peer *p, int ncpu);
PassResult peer_pass(Peer *p, const Pass &pass);
void peer_close(Peer *p);

} // namespace botpeer

#endif /* BENCH_BOT_PEER_H */
