/*
 * pipe_record.h: the copies of a pipe record that KORVID::Pipe and
 * Database::Add make.
 *
 * Invariant: a copy owns fresh points in the source's order and the
 * source's count.  Both run under the caller's guard (they allocate).
 * Private to the interface.
 */
#ifndef COREINTERFACE_PIPE_RECORD_H
#define COREINTERFACE_PIPE_RECORD_H

struct rt_pipe_internal;

namespace KORVID {

/* dst's points freed and replaced by copies of src's (both checked). */
void CopyPipeInternal(rt_pipe_internal *dst, const rt_pipe_internal *src);

/* A new record holding copies of src's points. */
rt_pipe_internal *ClonePipeInternal(const rt_pipe_internal *src);

} // namespace KORVID

#endif /* COREINTERFACE_PIPE_RECORD_H */
