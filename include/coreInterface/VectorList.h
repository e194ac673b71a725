/*
 * coreInterface/VectorList.h: a display list of drawing commands, each with
 * one point, as the library's wireframes are drawn (ConstDatabase::Plot
 * fills one), and the 17 element kinds it holds.
 *
 * An element either stands alone, owning its value, or is bound to one
 * command of a list (the elements Iterate hands to its callback): reading
 * and writing a bound element read and write the list in place, and it is
 * valid only during the callback; a copy of any element stands alone.
 * The list recycles its blocks of 35 commands through the library's one
 * free list, so clearing and refilling a list allocates nothing once
 * blocks exist; that free list is locked, so lists may live and be cleared
 * on several threads at once (one list, like any object, belongs to one
 * thread at a time).
 *
 *     KORVID::VectorList list;
 *     list.Append(KORVID::VectorList::LineMove(KORVID::Vector3D(0, 0, 0)));
 *     list.Append(KORVID::VectorList::LineDraw(KORVID::Vector3D(1, 0, 0)));
 */
#ifndef COREINTERFACE_VECTORLIST_H
#define COREINTERFACE_VECTORLIST_H

#include <stdint.h>

#include "korvid_export.h"
#include "coreInterface/ValueTypes.h"

struct ku_list;
struct kn_vlist;

namespace KORVID {

class KORVID_EXPORT VectorList {
  public:
    class KORVID_EXPORT Element {
      public:
        enum ElementType {
            PointDraw,
            PointSize,
            LineMove,
            LineDraw,
            LineWidth,
            TriangleStart,
            TriangleMove,
            TriangleDraw,
            TriangleEnd,
            TriangleVertexNormal,
            PolygonStart,
            PolygonMove,
            PolygonDraw,
            PolygonEnd,
            PolygonVertexNormal,
            DisplaySpace,
            ModelSpace
        };

        virtual ~Element();
        virtual ElementType Type() const = 0;

      protected:
        Element();
        Element(const Element &original); // stands alone
        Element(kn_vlist *chunk, uint64_t index);

        kn_vlist *m_chunk;
        uint64_t m_index; // all ones when standing alone

        // The slot's point (bound) or null (standing alone).
        double *Slot() const;
    };

    class KORVID_EXPORT ElementCallback {
      public:
        virtual ~ElementCallback();
        // true: go on; false: stop the iteration
        virtual bool operator()(Element &element) = 0;
    };

    class KORVID_EXPORT ConstElementCallback {
      public:
        virtual ~ConstElementCallback();
        virtual bool operator()(const Element &element) = 0;
    };

// An element holding one point, normal or reference point, under the
// accessor names Get and Set.
#define KORVID_VECTORLIST_POINT_ELEMENT(Name, Get, Set)                                            \
    class KORVID_EXPORT Name : public Element {                                                    \
      public:                                                                                      \
        Name();                                                                                    \
        explicit Name(const Vector3D &value);                                                      \
        Name(const Name &original);                                                                \
        const Name &operator=(const Name &original);                                              \
        ~Name() override;                                                                          \
        ElementType Type() const override;                                                         \
        Vector3D Get() const;                                                                      \
        void Set(const Vector3D &value);                                                           \
                                                                                                   \
      private:                                                                                     \
        Name(kn_vlist *chunk, uint64_t index);                                                     \
        Vector3D m_value;                                                                          \
        friend class VectorList;                                                                   \
    }

// An element holding one number (a size or a width).
#define KORVID_VECTORLIST_VALUE_ELEMENT(Name, Get, Set)                                            \
    class KORVID_EXPORT Name : public Element {                                                    \
      public:                                                                                      \
        Name();                                                                                    \
        explicit Name(double value);                                                               \
        Name(const Name &original);                                                                \
        const Name &operator=(const Name &original);                                              \
        ~Name() override;                                                                          \
        ElementType Type() const override;                                                         \
        double Get() const;                                                                        \
        void Set(double value);                                                                    \
                                                                                                   \
      private:                                                                                     \
        Name(kn_vlist *chunk, uint64_t index);                                                     \
        double m_value;                                                                            \
        friend class VectorList;                                                                   \
    }

    KORVID_VECTORLIST_POINT_ELEMENT(PointDraw, Point, SetPoint);
    KORVID_VECTORLIST_VALUE_ELEMENT(PointSize, Size, SetSize);
    KORVID_VECTORLIST_POINT_ELEMENT(LineMove, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(LineDraw, Point, SetPoint);
    KORVID_VECTORLIST_VALUE_ELEMENT(LineWidth, Width, SetWidth);
    KORVID_VECTORLIST_POINT_ELEMENT(TriangleStart, Normal, SetNormal);
    KORVID_VECTORLIST_POINT_ELEMENT(TriangleMove, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(TriangleDraw, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(TriangleEnd, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(TriangleVertexNormal, Normal, SetNormal);
    KORVID_VECTORLIST_POINT_ELEMENT(PolygonStart, Normal, SetNormal);
    KORVID_VECTORLIST_POINT_ELEMENT(PolygonMove, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(PolygonDraw, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(PolygonEnd, Point, SetPoint);
    KORVID_VECTORLIST_POINT_ELEMENT(PolygonVertexNormal, Normal, SetNormal);
    KORVID_VECTORLIST_POINT_ELEMENT(DisplaySpace, ReferencePoint, SetReferencePoint);

#undef KORVID_VECTORLIST_POINT_ELEMENT
#undef KORVID_VECTORLIST_VALUE_ELEMENT

    class KORVID_EXPORT ModelSpace : public Element {
      public:
        ModelSpace();
        ModelSpace(const ModelSpace &original);
        const ModelSpace &operator=(const ModelSpace &original); // changes nothing
        ~ModelSpace() override;
        ElementType Type() const override;

      private:
        ModelSpace(kn_vlist *chunk, uint64_t index);
        friend class VectorList;
    };

    VectorList();
    VectorList(const VectorList &original); // copies every command
    ~VectorList();

    const VectorList &operator=(const VectorList &original);

    // Appends the element's current value and command: true, or false when
    // the element is of no known kind or the library failed.
    bool Append(const Element &element);

    // Hands every command in order, as a bound element, to the callback
    // until it answers false.
    void Iterate(ElementCallback &callback);
    void Iterate(ConstElementCallback &callback) const;

    // Empties the list (its blocks go back for reuse).
    void Clear();

  private:
    ku_list *m_vlist;

    friend class ConstDatabase;
};

} // namespace KORVID

#endif /* COREINTERFACE_VECTORLIST_H */
