/*
 * point_cloud.h: a point set for the diameter and box tests, held as
 * packed coordinates with the pointer array the routines take.
 */
#ifndef KG_TEST_POINT_CLOUD_H
#define KG_TEST_POINT_CLOUD_H

#include <vector>

namespace kgt {

struct Cloud {
    std::vector<double> xyz;
    std::vector<const double *> refs;
    /* Rebuild refs after xyz changed (it may have moved). */
    void finish()
    {
        refs.clear();
        for (size_t i = 0; i < xyz.size(); i += 3)
            refs.push_back(&xyz[i]);
    }
    int n() const
    {
        return (int)refs.size();
    }
    void add(double x, double y, double z)
    {
        xyz.insert(xyz.end(), { x, y, z });
    }
};

} // namespace kgt

#endif
