/*
 * coreInterface/Sketch.h: KORVID::Sketch, a planar profile of line,
 * circular-arc, NURBS and Bezier segments placed in space by an origin
 * and two axis vectors.  Written by Database::Add as a sketch.
 *
 *     KORVID::Sketch s;
 *     s.SetEmbeddingPlaneX(KORVID::Vector3D(1, 0, 0));
 *     s.SetEmbeddingPlaneY(KORVID::Vector3D(0, 1, 0));
 *     KORVID::Sketch::Line *l = s.AppendLine();
 *     l->SetStartPoint(KORVID::Vector2D(0, 0));
 *     l->SetEndPoint(KORVID::Vector2D(1, 0));
 *     l->Destroy();
 *
 * Segments hold no coordinates: they name vertices of one shared table,
 * and points equal within 2^-23 in both coordinates are one vertex (the
 * first such).  Moving an end of a segment gives it another vertex and
 * releases the old one when nothing else (ends, control points, arc
 * centres) uses it; the other indices keep naming their vertices.  A
 * segment object is a view of its record: valid while that segment and
 * the sketch's record live.  Operations on a view that is not attached,
 * an end of a Bezier or NURBS segment without control points and an index
 * out of range read (0, 0), 0 or null and change nothing.
 */
#ifndef COREINTERFACE_SKETCH_H
#define COREINTERFACE_SKETCH_H

#include <stddef.h>

#include "coreInterface/Object.h"
#include "coreInterface/ValueTypes.h"

struct rt_sketch_internal;
struct line_seg;
struct carc_seg;
struct nurb_seg;
struct bezier_seg;

namespace KORVID {

class KORVID_EXPORT Sketch : public Object {
  public:
    class KORVID_EXPORT Segment {
      public:
        enum SegmentType { Null = 0, Line = 1, CircularArc = 2, Nurb = 3, Bezier = 4 };

        virtual ~Segment();
        virtual Segment *Clone() const = 0; // same view on the heap, or null
        virtual SegmentType Type() const = 0;
        virtual Vector2D StartPoint() const = 0;
        virtual Vector2D EndPoint() const = 0;

        void Destroy();                       // delete this heap object
        static void Destroy(Segment *segment); // the same; nothing for null

      protected:
        Segment();
        Segment(rt_sketch_internal *sketch);
        Segment(const Segment &original);
        const Segment &operator=(const Segment &original);

        rt_sketch_internal *m_sketch; // not owned
    };

    class KORVID_EXPORT Line : public Segment {
      public:
        Line();
        Line(const Line &original);
        ~Line() override;
        const Line &operator=(const Line &original);

        Segment *Clone() const override;
        SegmentType Type() const override;
        Vector2D StartPoint() const override;
        void SetStartPoint(const Vector2D &startPoint);
        Vector2D EndPoint() const override;
        void SetEndPoint(const Vector2D &endPoint);

      private:
        line_seg *m_segment; // not owned
        Line(line_seg *segment, rt_sketch_internal *sketch);
        friend class Sketch;
    };

    class KORVID_EXPORT CircularArc : public Segment {
      public:
        CircularArc();
        CircularArc(const CircularArc &original);
        ~CircularArc() override;
        const CircularArc &operator=(const CircularArc &original);

        Segment *Clone() const override;
        SegmentType Type() const override;
        Vector2D StartPoint() const override;
        void SetStartPoint(const Vector2D &startPoint);
        Vector2D EndPoint() const override;
        void SetEndPoint(const Vector2D &endPoint);
        // full circle (radius not above 0): the end vertex placed in space;
        // arc: the vertex the centre index names, as (x, y, 0)
        Vector3D Center() const;
        void SetCenter(const Vector2D &c);
        double Radius() const;
        void SetRadius(double radius);
        bool CenterIsLeft() const;
        void SetCenterIsLeft(bool centerIsLeft);
        bool ClockwiseOriented() const;
        void SetClockwiseOriented(bool clockwiseOriented);

      private:
        carc_seg *m_segment;
        CircularArc(carc_seg *segment, rt_sketch_internal *sketch);
        friend class Sketch;
    };

    class KORVID_EXPORT Nurb : public Segment {
      public:
        Nurb();
        Nurb(const Nurb &original);
        ~Nurb() override;
        const Nurb &operator=(const Nurb &original);

        Segment *Clone() const override;
        SegmentType Type() const override;
        Vector2D StartPoint() const override;
        void SetStartPoint(const Vector2D &startPoint);
        Vector2D EndPoint() const override;
        void SetEndPoint(const Vector2D &endPoint);
        int Order() const;
        void SetOrder(int order);
        bool IsRational() const; // it has weights
        size_t NumberOfKnots() const;
        double Knot(size_t index) const;
        void AddKnot(double value);
        size_t NumberOfControlPoints() const;
        Vector2D ControlPoint(size_t index) const;
        double ControlPointWeight(size_t index) const; // 0 without weights
        // appends a control point; a rational curve gives it weight 1
        void AddControlPoint(const Vector2D &point);
        // appends a control point of that weight; the curve becomes
        // rational, its earlier points weighing 1
        void AddControlPointWeight(const Vector2D &point, double weight);

      private:
        nurb_seg *m_segment;
        Nurb(nurb_seg *segment, rt_sketch_internal *sketch);
        friend class Sketch;
    };

    class KORVID_EXPORT Bezier : public Segment {
      public:
        Bezier();
        Bezier(const Bezier &original);
        ~Bezier() override;
        const Bezier &operator=(const Bezier &original);

        Segment *Clone() const override;
        SegmentType Type() const override;
        Vector2D StartPoint() const override;
        void SetStartPoint(const Vector2D &startPoint);
        Vector2D EndPoint() const override;
        void SetEndPoint(const Vector2D &endPoint);
        size_t Degree() const;
        Vector2D ControlPoint(size_t index) const; // (0, 0) beyond the degree
        // the first control point of a new Bezier takes position 0 (degree
        // 0); each later one raises the degree by one
        void AddControlPoint(const Vector2D &point);

      private:
        bezier_seg *m_segment;
        Bezier(bezier_seg *segment, rt_sketch_internal *sketch);
        friend class Sketch;
    };

    class KORVID_EXPORT SegmentCallback {
      public:
        virtual ~SegmentCallback();
        virtual void operator()(Segment &segment) = 0;
    };

    class KORVID_EXPORT ConstSegmentCallback {
      public:
        virtual ~ConstSegmentCallback();
        virtual void operator()(const Segment &segment) = 0;
    };

    Sketch();
    Sketch(const Sketch &original); // no name, no attributes
    ~Sketch() override;

    const Sketch &operator=(const Sketch &original);
    const Object &operator=(const Object &original) override; // only from a Sketch
    Object *Clone() const override;
    static const char *ClassName(); // "Sketch"
    const char *Type() const override;
    bool IsValid() const override; // segments, all of known kinds, naming vertices

    Vector3D EmbeddingPlaneX() const;
    void SetEmbeddingPlaneX(const Vector3D &u);
    Vector3D EmbeddingPlaneY() const;
    void SetEmbeddingPlaneY(const Vector3D &v);
    Vector3D EmbeddingPlaneOrigin() const;
    void SetEmbeddingPlaneOrigin(const Vector3D &p);

    size_t NumberOfSegments() const;
    void Get(size_t index, SegmentCallback &callback);
    void Get(size_t index, ConstSegmentCallback &callback) const;
    Segment *Get(size_t index) const; // heap copy (Destroy it), or null

    // new segments at the end, or before index (null when index is not
    // below NumberOfSegments()); the views are the caller's to Destroy
    Line *AppendLine();
    Line *InsertLine(size_t index);
    CircularArc *AppendArc();
    CircularArc *InsertArc(size_t index);
    Nurb *AppendNurb();
    Nurb *InsertNurb(size_t index);
    Bezier *AppendBezier();
    Bezier *InsertBezier(size_t index);
    void DeleteSegment(size_t index); // nothing when index is out of range

  protected:
    Sketch(resource *resp, directory *entry, rt_db_internal *decoded, db_i *db);

  private:
    rt_sketch_internal *m_internalp; // own record; null when bound

    rt_sketch_internal *Internal();
    const rt_sketch_internal *Internal() const;

    friend class ConstDatabase;
    friend class Database;
};

} // namespace KORVID

#endif /* COREINTERFACE_SKETCH_H */
