/*
 * trimesh.cpp: closedness check of indexed triangle meshes and the
 * crossing-number point-in-polygon test.
 *
 * The mesh check lists every face edge as (smaller, larger, direction),
 * sorts the list so that uses of one edge sit together, and reads the
 * groups: a closed, consistently oriented mesh has only groups of two uses
 * running in opposite directions.  The groups' order and contents do not
 * depend on the sort used, so the verdict and the reported pairs do not
 * either; vertex indices in range are bucketed by their smaller end
 * (linear), any other list goes through the general sort.
 *
 * Invariant: the edge list lives only inside kg_trimesh_check_solid; report
 * arrays handed out are ku_calloc blocks owned by the caller.
 *
 * Fixed texts: the quoted messages and labels are matched byte for byte
 * by tests and by readers of the output; never reword them.
 */
#include "kg/trimesh.h"

#include "ku/malloc.h"
#include "ku/sort.h"

struct tm_edge {
    int lo, hi;
    int reversed; /* the face runs hi -> lo (or lo == hi) */
};

static int tm_edge_cmp(const void *pa, const void *pb, void *context)
{
    (void)context;
    const struct tm_edge *a = (const struct tm_edge *)pa, *b = (const struct tm_edge *)pb;
    if (a->lo != b->lo)
        return a->lo < b->lo ? -1 : 1;
    if (a->hi != b->hi)
        return a->hi < b->hi ? -1 : 1;
    return 0;
}

/* Sorts e[0..n) by (lo, hi) when every index lies in [0, vertex_count):
 * bucketed by lo, each bucket (a vertex's few edges) by insertion on hi.
 * False, nothing changed, when an index is out of range. */
static int tm_bucket_sort(struct tm_edge *e, size_t n, int vertex_count)
{
    for (size_t i = 0; i < n; i++)
        if (e[i].lo < 0 || e[i].hi >= vertex_count)
            return 0;
    size_t *start = (size_t *)ku_calloc((size_t)vertex_count + 1, sizeof(size_t), "edge buckets");
    struct tm_edge *out = (struct tm_edge *)ku_calloc(n, sizeof(struct tm_edge), "sorted edges");
    for (size_t i = 0; i < n; i++)
        start[e[i].lo + 1]++;
    for (int v = 0; v < vertex_count; v++)
        start[v + 1] += start[v];
    for (size_t i = 0; i < n; i++)
        out[start[e[i].lo]++] = e[i];
    /* start[v] is now the end of bucket v, the start of bucket v + 1. */
    size_t b = 0;
    for (int v = 0; v < vertex_count; v++) {
        size_t end = start[v];
        for (size_t i = b + 1; i < end; i++) {
            struct tm_edge x = out[i];
            size_t j = i;
            while (j > b && out[j - 1].hi > x.hi) {
                out[j] = out[j - 1];
                j--;
            }
            out[j] = x;
        }
        b = end;
    }
    for (size_t i = 0; i < n; i++)
        e[i] = out[i];
    ku_free(out, "sorted edges");
    ku_free(start, "edge buckets");
    return 1;
}

static int tm_same(const struct tm_edge *a, const struct tm_edge *b)
{
    return a->lo == b->lo && a->hi == b->hi;
}

static size_t tm_group_len(const struct tm_edge *e, size_t n, size_t i)
{
    size_t j = i + 1;
    while (j < n && tm_same(&e[i], &e[j]))
        j++;
    return j - i;
}

enum tm_pass { TM_UNMATCHED, TM_MISORIENTED, TM_EXCESS };

/* Walk the sorted edges for one category; when pairs is given, store the
 * vertex pair of each find.  Stops at the first find when first_only. */
static int tm_scan(const struct tm_edge *e, size_t n, enum tm_pass pass, int first_only, int *pairs)
{
    int count = 0;
    size_t i = 0;
    while (i < n) {
        size_t g = tm_group_len(e, n, i);
        const struct tm_edge *hit = NULL;
        size_t step = g;
        if (pass == TM_UNMATCHED) {
            /* Uses pair off two by two; an odd one out is unmatched. */
            if (g == 1)
                hit = &e[i];
            step = g == 1 ? 1 : 2;
        } else if (pass == TM_MISORIENTED) {
            if (g == 2 && e[i].reversed == e[i + 1].reversed)
                hit = &e[i];
        } else if (g > 2) {
            hit = &e[i];
        }
        if (hit) {
            if (pairs) {
                pairs[2 * count] = hit->lo;
                pairs[2 * count + 1] = hit->hi;
            }
            count++;
            if (first_only)
                return count;
        }
        i += step;
    }
    return count;
}

int kg_trimesh_check_solid(int vertex_count, int face_count, const fastf_t *vertices,
                           const int *faces, struct kg_trimesh_defects *report)
{
    if (vertex_count < 4 || face_count < 4 || !vertices || !faces)
        return 1;
    if (!report && (face_count & 1))
        return 1;

    int ndegen = 0;
    for (int f = 0; f < face_count; f++) {
        const int *v = faces + 3 * (size_t)f;
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0]) {
            if (!report)
                return 1;
            ndegen++;
        }
    }
    if (ndegen) {
        int *list = (int *)ku_calloc((size_t)ndegen, sizeof(int), "degenerate faces");
        int k = 0;
        for (int f = 0; f < face_count; f++) {
            const int *v = faces + 3 * (size_t)f;
            if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
                list[k++] = f;
        }
        report->degenerate_face_count = ndegen;
        report->degenerate_faces = list;
        return 1;
    }

    size_t n = 3 * (size_t)face_count;
    struct tm_edge *e = (struct tm_edge *)ku_calloc(n, sizeof(struct tm_edge), "edge_list");
    for (int f = 0; f < face_count; f++) {
        const int *v = faces + 3 * (size_t)f;
        for (int k = 0; k < 3; k++) {
            int a = v[k], b = v[(k + 1) % 3];
            struct tm_edge *r = &e[3 * (size_t)f + k];
            r->lo = a < b ? a : b;
            r->hi = a < b ? b : a;
            r->reversed = a >= b;
        }
    }
    if (!tm_bucket_sort(e, n, vertex_count))
        ku_sort(e, n, sizeof(struct tm_edge), tm_edge_cmp, NULL);

    static const enum tm_pass order[3] = { TM_UNMATCHED, TM_MISORIENTED, TM_EXCESS };
    int result = 0;
    for (int p = 0; p < 3 && result == 0; p++) {
        int count = tm_scan(e, n, order[p], !report, NULL);
        if (count == 0)
            continue;
        if (!report) {
            result = 1;
            break;
        }
        static const char *labels[3] = { "unmatched edge indices", "misoriented edge indices",
                                         "excess edge indices" };
        int *pairs = (int *)ku_calloc(2 * (size_t)count, sizeof(int), labels[p]);
        tm_scan(e, n, order[p], 0, pairs);
        if (order[p] == TM_UNMATCHED) {
            report->unmatched_edge_count = count;
            report->unmatched_edges = pairs;
        } else if (order[p] == TM_MISORIENTED) {
            report->misoriented_edge_count = count;
            report->misoriented_edges = pairs;
        } else {
            report->excess_edge_count = count;
            report->excess_edges = pairs;
        }
        result = count;
    }
    ku_free(e, "edge_list");
    return result;
}

int kg_pnt2_in_polygon(size_t count, const point2d_t *points, const point2d_t test)
{
    int inside = 0;
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
        if (((points[i][1] > test[1]) != (points[j][1] > test[1])) &&
            (test[0] < (points[j][0] - points[i][0]) * (test[1] - points[i][1]) /
                               (points[j][1] - points[i][1]) +
                           points[i][0]))
            inside = !inside;
    }
    return inside;
}
