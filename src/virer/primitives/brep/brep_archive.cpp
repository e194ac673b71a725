/*
 * brep_archive.cpp: RT_MemoryArchive, the byte vector behind the B-rep
 * row's 3dm streams (brep_archive.h).
 *
 * Invariant: as the header's; no member throws (short memory is a zero
 * write or a null copy).
 */
#include "virer/primitives/brep/brep_archive.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "nurbs/kon_base.h"

RT_MemoryArchive::RT_MemoryArchive() : kon::ON_BinaryArchive(kon::ON::on_write3dm)
{}

// Running out of memory while copying does not fail construction: the archive is then as empty as
// for zero length, so AtEnd is true at once and Read gives 0.
RT_MemoryArchive::RT_MemoryArchive(const void *data, size_t len)
    : kon::ON_BinaryArchive(kon::ON::on_read3dm)
{
    if (len == 0 || !data)
        return;
    try {
        m_buffer.assign((const unsigned char *)data, (const unsigned char *)data + len);
    } catch (const std::bad_alloc &) {
        /* An empty stream: the reader refuses it. */
        m_buffer.clear();
    }
}

RT_MemoryArchive::~RT_MemoryArchive() = default;

size_t RT_MemoryArchive::CurrentPosition() const
{
    return m_position;
}

bool RT_MemoryArchive::SeekFromCurrentPosition(int offset)
{
    // A negative offset wraps modulo the size_t range: from position 10, -4 gives 6, while from
    // position 2 it gives a huge value that the bound below rejects.
    size_t to = m_position + (size_t)(long)offset;
    if (to > m_buffer.size())
        return false;
    m_position = to;
    return true;
}

bool RT_MemoryArchive::SeekFromStart(size_t offset)
{
    if (offset > m_buffer.size())
        return false;
    m_position = offset;
    return true;
}

bool RT_MemoryArchive::AtEnd() const
{
    return m_position >= m_buffer.size();
}

size_t RT_MemoryArchive::Read(size_t count, void *buffer)
{
    // The comparison keeps the unsigned subtraction from wrapping to a huge remainder.
    size_t left = m_position < m_buffer.size() ? m_buffer.size() - m_position : 0;
    size_t n = count < left ? count : left;
    if (n)
        std::memcpy(buffer, m_buffer.data() + m_position, n);
    m_position += n;
    return n;
}

size_t RT_MemoryArchive::Write(size_t count, const void *buffer)
{
    if (count == 0)
        return 0;
    // Without this test the sum below could wrap to a small value, skip the growth and let memcpy
    // run past the buffer.
    if (count > SIZE_MAX - m_position)
        return 0;
    // Overwriting inside the buffer keeps its length; with 8 bytes held, 4 written at position 6
    // grow it to 10.
    if (m_position + count > m_buffer.size()) {
        try {
            m_buffer.resize(m_position + count);
        } catch (const std::bad_alloc &) {
            // A failed resize leaves the bytes and the position as they were.
            return 0;
        } catch (const std::length_error &) {
            return 0;
        }
    }
    std::memcpy(m_buffer.data() + m_position, buffer, count);
    m_position += count;
    return count;
}

bool RT_MemoryArchive::Flush()
{
    return true;
}

unsigned char *RT_MemoryArchive::CreateCopy() const
{
    if (m_buffer.empty())
        return nullptr;
    unsigned char *p = (unsigned char *)std::malloc(m_buffer.size());
    if (p)
        std::memcpy(p, m_buffer.data(), m_buffer.size());
    return p;
}
