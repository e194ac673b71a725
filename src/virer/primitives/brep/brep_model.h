/*
 * brep_model.h: the one-object 3dm model of a stored B-rep body, written
 * from and read into an ON_Brep (brep_store.cpp); shared by the storage
 * and text slots of the B-rep row.
 *
 * Invariant: these routines hold every NURBS-layer object (model,
 * archive, text log) inside their own frames and call nothing that can
 * reach the fatal-error path while those live; what they hand back is
 * plain memory from the C allocator (free with free()) or a new ON_Brep.
 */
#ifndef VIRER_PRIMITIVES_BREP_MODEL_H
#define VIRER_PRIMITIVES_BREP_MODEL_H

#include <stddef.h>

namespace kon {
class ONX_Model;
class ON_Brep;
} // namespace kon
struct rt_brep_internal;

/* Results of the model routines. */
#define BREP_MODEL_OK           0
#define BREP_MODEL_WRITE_FAILED (-1) /* the model writer refused, or memory ran short */
#define BREP_MODEL_UNREADABLE   (-2) /* the stream is not a readable model */
#define BREP_MODEL_NO_OBJECT    (-3) /* the model holds no object */
#define BREP_MODEL_NOT_BREP     (-4) /* its first object is not a B-rep */
#define BREP_MODEL_NO_COPY      (-5) /* the B-rep could not be copied */

/* The start-section comment and the object name of a stored body. */
#define BREP_MODEL_COMMENT "export5"
#define BREP_MODEL_NAME    "brep"

/* Fills model with the default layer and dimension style, one object
 * referring to (not owning) bip's B-rep under the fixed id, a new
 * revision and the application's name, then polishes it. */
void rt_brep_fill_model(const struct rt_brep_internal *bip, kon::ONX_Model &model);

/* The 3dm stream of bip's B-rep (messages of the writer to the standard
 * error stream) into *bytes (C allocator) and *len: BREP_MODEL_OK or
 * BREP_MODEL_WRITE_FAILED (nothing handed back). */
int rt_brep_model_write(const struct rt_brep_internal *bip, unsigned char **bytes, size_t *len);

/* A new copy of the B-rep that is the first object of the model in the len
 * bytes at data, into *out: BREP_MODEL_OK, or one of the failures above
 * (*out null).  The reader's messages go to the standard error stream, or,
 * when log_text is given, into a new text from the C allocator there
 * (null when there were none). */
int rt_brep_model_read(const unsigned char *data, size_t len, kon::ON_Brep **out, char **log_text);

/* The message of a failure of rt_brep_model_read. */
const char *rt_brep_model_error(int result);

#endif /* VIRER_PRIMITIVES_BREP_MODEL_H */
