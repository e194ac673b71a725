/*
 * facet_internal.h: what the facetizing files share: the release hook of
 * tessellated leaves.  Private to src/virer/facet/.
 *
 * Invariant: the hook is installed before a tessellated leaf is made or
 * evaluated, so db_free_tree can always release one.
 */
#ifndef VIRER_FACET_FACET_INTERNAL_H
#define VIRER_FACET_FACET_INTERNAL_H

/* Install the region kill of tessellated leaves in db_tree_hooks: the
 * region, then its model once the model holds no region. */
void facet_install_hooks(void);

#endif /* VIRER_FACET_FACET_INTERNAL_H */
