/*
 * coreInterface/Pipe.h: KORVID::Pipe, a pipe: a chain of control points,
 * each with a position, an inner and an outer diameter and the bend
 * radius of the centre line there.  Written by Database::Add as a pipe.
 *
 *     KORVID::Pipe pipe;
 *     pipe.InsertControlPoint(0, KORVID::Vector3D(0, 0, 0), 4, 8, 10);
 *     pipe.InsertControlPoint(1, KORVID::Vector3D(0, 0, 50), 4, 8, 10);
 *     pipe.SetName("pipe");
 *
 * Positions count from 0 along the chain.  AppendControlPoint puts the new
 * point in FRONT (position 0); to add at the end use
 * InsertControlPoint(NumberOfControlPoints(), ...).  A ControlPoint handle
 * stays valid across appends and inserts and dies with its point (a
 * delete, an assignment to the pipe, the pipe's end).  Values are stored
 * as given; IsValid runs the pipe's own check (at least two points, inner
 * below outer diameter, bends that fit), which logs each problem.
 */
#ifndef COREINTERFACE_PIPE_H
#define COREINTERFACE_PIPE_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_pipe_internal;
struct wdb_pipe_pnt;

namespace KORVID {

class KORVID_EXPORT Pipe : public Object {
  public:
    class KORVID_EXPORT ControlPoint {
      public:
        ControlPoint(); // empty: tests false
        ControlPoint(const ControlPoint &original);
        const ControlPoint &operator=(const ControlPoint &original);

        operator void *() const; // the pipe record, null when empty

        // An empty handle reads zeros and ignores writes.
        Vector3D Point() const;
        void SetPoint(const Vector3D &point);
        double InnerDiameter() const;
        void SetInnerDiameter(double value);
        double OuterDiameter() const;
        void SetOuterDiameter(double value);
        double BendRadius() const;
        void SetBendRadius(double value);

      private:
        rt_pipe_internal *m_pipe;
        wdb_pipe_pnt *m_controlPoint;

        ControlPoint(rt_pipe_internal *pipe, wdb_pipe_pnt *controlPoint);

        friend class Pipe;
    };

    Pipe(); // no control points
    Pipe(const Pipe &original); // the points, without name or attributes
    ~Pipe() override;

    const Pipe &operator=(const Pipe &original);
    const Object &operator=(const Object &original) override; // only from a Pipe
    Object *Clone() const override;
    static const char *ClassName(); // "Pipe"
    const char *Type() const override;
    bool IsValid() const override;

    size_t NumberOfControlPoints() const;
    ControlPoint GetControlPoint(size_t index); // empty when index >= count
    // At position 0, in front of the others.
    ControlPoint AppendControlPoint(const Vector3D &point, double innerDiameter,
                                    double outerDiameter, double bendRadius);
    // At position index (0..count); empty, nothing added, beyond the count.
    ControlPoint InsertControlPoint(size_t index, const Vector3D &point, double innerDiameter,
                                    double outerDiameter, double bendRadius);
    void DeleteControlPoint(size_t index); // nothing when index >= count

  protected:
    Pipe(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_pipe_internal *m_internalp; // own record; null when bound

    rt_pipe_internal *Internal();
    const rt_pipe_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_PIPE_H */
