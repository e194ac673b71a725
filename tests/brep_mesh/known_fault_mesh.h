// A closed B-rep meshed at a fraction of its diagonal that is either a
// watertight solid of genus 0 or, when its case is named as a known fault,
// allowed to fail (and a named case that meshes fails the test).
#ifndef BREP_MESH_KNOWN_FAULT_MESH_H
#define BREP_MESH_KNOWN_FAULT_MESH_H

#include "boundary_fixture.h"
#include "watertight_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kbmtest {

// Meshes b with abs = fraction of its diagonal (<= 0: unset), rel and
// norm; a failure of the known fault named `key` adds "key: fault" to
// *skipped (when non-null), any other failure fails the test.
inline void expect_solid_or_known(const kon::ON_Brep &b, double fraction, double rel, double norm,
                                  const std::string &key,
                                  const std::map<std::string, std::string> &known,
                                  std::string *skipped)
{
    ASSERT_TRUE(b.IsSolid());
    kon::ON_BoundingBox bb = b.BoundingBox();
    double diag = bb.m_min.DistanceTo(bb.m_max);
    state_ptr s = make_state(b, fraction > 0 ? fraction * diag : -1, rel, norm);
    int rc;
    std::string said;
    {
        log_capture log;
        rc = kbm::brep_mesher_tessellate(s.get(), 0, nullptr);
        said = log.text.size() > 600 ? log.text.substr(log.text.size() - 600) : log.text;
    }
    auto fault = known.find(key);
    if (fault != known.end()) {
        if (rc != kbm::MESH_SOLID) {
            if (skipped)
                *skipped += (skipped->empty() ? "" : "; ") + key + ": " + fault->second;
            return;
        }
        ADD_FAILURE() << "a known fault no longer shows: " << key;
    }
    ASSERT_EQ(rc, kbm::MESH_SOLID) << said;
    exported_mesh m = export_mesh(s.get(), true);
    expect_watertight(m, 0);
}

} // namespace kbmtest

#endif /* BREP_MESH_KNOWN_FAULT_MESH_H */
