/*
 * brep_archive.h: RT_MemoryArchive, the in-memory 3dm archive through which
 * the B-rep row writes and reads its stored body.
 *
 * Invariant: m_position never exceeds the buffer's length after a seek; a
 * read never passes the buffer's end; a write past the end first grows
 * the buffer (new bytes zero) to exactly the end of the write.  Nothing
 * here reaches the fatal-error path: short memory makes a write answer 0
 * and CreateCopy null.
 */
#ifndef VIRER_PRIMITIVES_BREP_ARCHIVE_H
#define VIRER_PRIMITIVES_BREP_ARCHIVE_H

#include <cstddef>
#include <vector>

#include "nurbs/kon_archive.h"

class RT_MemoryArchive : public kon::ON_BinaryArchive {
  public:
    /* For writing: an empty buffer, position 0. */
    RT_MemoryArchive();
    /* For reading: a private copy of the len bytes at data (nothing for 0). */
    RT_MemoryArchive(const void *data, size_t len);
    ~RT_MemoryArchive() override;

    size_t CurrentPosition() const override;
    /* False, position unchanged, when the new position (taken unsigned)
       lies beyond the buffer's end; an offset before the start fails so. */
    bool SeekFromCurrentPosition(int offset) override;
    /* False, unchanged, beyond the end; exactly the end is allowed. */
    bool SeekFromStart(size_t offset) override;
    bool AtEnd() const override;
    /* min(count, length - position) bytes; the number copied. */
    size_t Read(size_t count, void *buffer) override;
    /* count bytes at the position (growing the buffer first when they
       pass its end); count, or 0 when memory is short. */
    size_t Write(size_t count, const void *buffer) override;
    bool Flush() override;

    /* A copy of the whole buffer from the C allocator (free with free()),
       its size Size(); null when memory is short or the buffer is empty. */
    unsigned char *CreateCopy() const;
    size_t Size() const
    {
        return m_buffer.size();
    }

  private:
    size_t m_position = 0;
    std::vector<unsigned char> m_buffer;
};

#endif /* VIRER_PRIMITIVES_BREP_ARCHIVE_H */
