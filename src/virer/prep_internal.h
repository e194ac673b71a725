/*
 * prep_internal.h: steps of the preparation kept in files of their own.
 *
 * Invariant: private to the engine; each runs on the preparing thread
 * under RT_SEM_RESULTS, between the region tables and the partition.
 */
#ifndef VIRER_PREP_INTERNAL_H
#define VIRER_PREP_INTERNAL_H

struct rt_i;

/* Give every unbounded solid whose regions all have finite boxes the
 * union of those boxes (padded by the distance tolerance) as its own, so
 * the partition lists it only where its regions can be met.  Needs each
 * solid's region list; changes no region, tree or partition. */
void rt_prep_bound_unbounded(struct rt_i *rtip);

#endif /* VIRER_PREP_INTERNAL_H */
