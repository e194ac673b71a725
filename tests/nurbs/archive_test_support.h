// A 3dm archive over a byte vector, as an application derives one, and
// helpers that write and read one-object models through it (the tests,
// the fuzz target and the archive timings share them).
#ifndef KON_ARCHIVE_TEST_SUPPORT_H
#define KON_ARCHIVE_TEST_SUPPORT_H

#include <cstring>
#include <string>
#include <vector>

#include "nurbs/kon_archive.h"
#include "nurbs/kon_base.h"
#include "nurbs/kon_brep.h"
#include "nurbs/kon_model.h"
#include "nurbs/kon_textlog.h"

namespace kontest {

class MemArchive : public kon::ON_BinaryArchive {
  public:
    MemArchive() : kon::ON_BinaryArchive(kon::ON::on_write3dm)
    {}
    MemArchive(const void *p, size_t n)
        : kon::ON_BinaryArchive(kon::ON::on_read3dm),
          m_buffer((const unsigned char *)p, (const unsigned char *)p + n)
    {}
    explicit MemArchive(const std::vector<unsigned char> &b) : MemArchive(b.data(), b.size())
    {}

    size_t CurrentPosition() const override
    {
        return m_position;
    }
    bool SeekFromCurrentPosition(int offset) override
    {
        size_t to = m_position + (size_t)(long)offset;
        if (to > m_buffer.size())
            return false;
        m_position = to;
        return true;
    }
    bool SeekFromStart(size_t offset) override
    {
        if (offset > m_buffer.size())
            return false;
        m_position = offset;
        return true;
    }
    bool AtEnd() const override
    {
        return m_position >= m_buffer.size();
    }
    size_t Read(size_t count, void *p) override
    {
        size_t n = m_position < m_buffer.size() ? m_buffer.size() - m_position : 0;
        if (count < n)
            n = count;
        if (n)
            std::memcpy(p, m_buffer.data() + m_position, n);
        m_position += n;
        return n;
    }
    size_t Write(size_t count, const void *p) override
    {
        if (m_position + count > m_buffer.size())
            m_buffer.resize(m_position + count);
        if (count)
            std::memcpy(m_buffer.data() + m_position, p, count);
        m_position += count;
        return count;
    }
    bool Flush() override
    {
        return true;
    }
    std::vector<unsigned char> m_buffer;
    size_t m_position = 0;
};

// The fixed object id of a stored B-rep body.
inline kon::ON_UUID body_object_id()
{
    return { 0x17b3ecda, 0x17ba, 0x4e45, { 0x9e, 0x67, 0xa2, 0xb8, 0xd9, 0xbe, 0x52, 0x0d } };
}

// The one-object model of a stored body: a default layer and style, the
// B-rep (not owned) named "brep", a revision and the application name.
inline void fill_body_model(kon::ONX_Model &m, const kon::ON_Object *o)
{
    kon::ON_Layer layer;
    layer.SetLayerIndex(0);
    layer.SetLayerName("Default");
    m.m_layer_table.Append(layer);
    kon::ON_DimStyle ds;
    ds.SetDefaults();
    m.m_dimstyle_table.Append(ds);
    kon::ONX_Model_Object &mo = m.m_object_table.AppendNew();
    mo.m_object = o;
    mo.m_bDeleteObject = false;
    mo.m_attributes.m_name = kon::ON_wString("brep");
    mo.m_attributes.m_layer_index = 0;
    mo.m_attributes.m_uuid = body_object_id();
    m.m_properties.m_RevisionHistory.NewRevision();
    m.m_properties.m_Application.m_application_name = kon::ON_wString("Korvid B-Rep primitive");
    m.Polish();
}

// The bytes of the body of o, empty when the write fails.
inline std::vector<unsigned char> write_body(const kon::ON_Object &o,
                                             std::string *log_text = nullptr)
{
    kon::ONX_Model m;
    fill_body_model(m, &o);
    MemArchive a;
    kon::ON_wString w;
    kon::ON_TextLog log(w);
    bool ok = m.Write(a, 4, "export5", &log);
    if (log_text)
        *log_text = kon::ON_String(w).Array();
    return ok ? a.m_buffer : std::vector<unsigned char>();
}

// Reads a model from bytes; the log's text into *log_text.
inline bool read_model(const std::vector<unsigned char> &bytes, kon::ONX_Model &m,
                       std::string *log_text = nullptr)
{
    MemArchive a(bytes);
    kon::ON_wString w;
    kon::ON_TextLog log(w);
    bool ok = m.Read(a, &log);
    if (log_text)
        *log_text = kon::ON_String(w).Array();
    return ok;
}

// The first object of a model as a B-rep, or null.
inline const kon::ON_Brep *first_brep(const kon::ONX_Model &m)
{
    return m.m_object_table.Count() > 0 ? kon::ON_Brep::Cast(m.m_object_table[0].m_object)
                                        : nullptr;
}

} // namespace kontest

#endif /* KON_ARCHIVE_TEST_SUPPORT_H */
