/*
 * Object_test.cpp: the value types, the base object's name and attribute
 * pairs, copying, and the call guard's nesting.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coreInterface/Ellipsoid.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Unknown.h"
#include "coreInterface/Version.h"
#include "coreInterface/guard.h"
#include "kt_fatal.h"
#include "ku/bomb.h"

using namespace KORVID;

namespace {

// Walk turns an attribute iterator into a list of key=value strings, so that the tests can compare
// whole sequences, with order and repeated keys, in one step. The value types and version numbers
// come first; the Object tests then use Sphere and Ellipsoid for names, attribute pairs, copies
// and clones. The Guard tests call ku_bomb under a guard: guard::Guarded returns true when its
// code ran to the end and false when a fatal error cut it short.
std::vector<std::string> Walk(Object::AttributeIterator it)
{
    std::vector<std::string> out;
    for (; it.Good(); ++it)
        out.push_back(std::string(it.Key()) + "=" + it.Value());
    return out;
}

TEST(ValueTypes, ConstructAndCopy)
{
    double xyz[3] = { 1.5, -2.0, 3.25 };
    Vector3D v(xyz);
    EXPECT_EQ(v.components[0], 1.5);
    EXPECT_EQ(v.components[2], 3.25);
    Ray3D r;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.start.components[i], 0.0);
        EXPECT_EQ(r.direction.components[i], 0.0);
    }
    Curvature3D c(Vector3D(0, 0, 1), 0.5, -0.25);
    Curvature3D d;
    d = c;
    EXPECT_EQ(d.curvature1, 0.5);
    EXPECT_EQ(d.curvature2, -0.25);
    Mapping2D m(Vector2D(0.25, 0.5), Vector2D(0.0, 1.0));
    EXPECT_EQ(m.uv.components[1], 0.5);
    // Fixed numbers, so a change of the library's version has to be made here too.
    EXPECT_EQ(MajorVersion(), 7);
    EXPECT_EQ(MinorVersion(), 32);
    EXPECT_EQ(PatchVersion(), 0);
}

TEST(Object, DefaultIteratorIsEmpty)
{
    Object::AttributeIterator it;
    EXPECT_FALSE(it.Good());
    EXPECT_EQ(it.Key(), nullptr);
    EXPECT_EQ(it.Value(), nullptr);
    // Advancing an iterator that has no object behind it does nothing.
    ++it;
    EXPECT_FALSE(it.Good());
}

TEST(Object, AttributesWalkFromTheLastPair)
{
    Sphere s;
    EXPECT_FALSE(s.FirstAttribute().Good());
    s.SetAttribute("a", "1");
    s.AddMultiAttribute("a", "2");
    s.SetAttribute("b", "3");
    // With two pairs under one key, Attribute gives the one added last, which is also the first a
    // walk meets.
    EXPECT_STREQ(s.Attribute("a"), "2");
    EXPECT_TRUE(s.HasAttribute("b"));
    EXPECT_FALSE(s.HasAttribute("A"));
    EXPECT_EQ(Walk(s.MultiAttribute("a")), (std::vector<std::string>{ "a=2", "a=1" }));
    EXPECT_EQ(Walk(s.FirstAttribute()), (std::vector<std::string>{ "b=3", "a=2", "a=1" }));
    s.SetAttribute("a", "9"); // replaces the last pair with the key
    EXPECT_EQ(Walk(s.FirstAttribute()), (std::vector<std::string>{ "b=3", "a=9", "a=1" }));
    // Takes out every pair with the key, both a=9 and a=1.
    s.RemoveAttribute("a");
    EXPECT_EQ(Walk(s.FirstAttribute()), (std::vector<std::string>{ "b=3" }));
    // A null key adds no pair, with or without a value.
    s.SetAttribute(nullptr, "x");
    s.AddMultiAttribute(nullptr, nullptr);
    EXPECT_EQ(Walk(s.FirstAttribute()), (std::vector<std::string>{ "b=3" }));
    s.ClearAttributes();
    EXPECT_FALSE(s.FirstAttribute().Good());
}

TEST(Object, NamesAndValidate)
{
    Unknown *u = nullptr;
    Sphere s;
    EXPECT_EQ(s.Name(), nullptr);
    s.SetName("ball");
    // Kept to compare addresses: setting an equal name must not move the string, so a pointer from
    // Name stays usable.
    const char *before = s.Name();
    s.SetName("ball");
    EXPECT_EQ(s.Name(), before); // same name: same storage
    // An empty name is a stored string, while null takes the name away; Name tells the two apart.
    s.SetName("");
    EXPECT_STREQ(s.Name(), "");
    s.SetName(nullptr);
    EXPECT_EQ(s.Name(), nullptr);
    Object::Destroy(u); // nothing for null
}

TEST(Object, CopyCarriesNameAndPairsInOrder)
{
    Ellipsoid e;
    e.SetName("egg");
    e.AddMultiAttribute("k", "1");
    e.AddMultiAttribute("k", "2");
    e.AddMultiAttribute("j", "3");
    Ellipsoid copy(e);
    EXPECT_STREQ(copy.Name(), "egg");
    // Compares addresses, not text: the copy has its own string.
    EXPECT_NE(copy.Name(), e.Name());
    EXPECT_EQ(Walk(copy.FirstAttribute()), Walk(e.FirstAttribute()));
    Ellipsoid bare;
    copy = bare; // a source without pairs empties the target
    EXPECT_EQ(copy.Name(), nullptr);
    EXPECT_FALSE(copy.FirstAttribute().Good());
    // Self-assignment must not empty the target before reading the source; all three pairs remain.
    e = e;
    EXPECT_EQ(Walk(e.FirstAttribute()).size(), 3u);
    Object *clone = e.Clone();
    ASSERT_NE(clone, nullptr);
    // Clone returns a plain Object pointer but keeps the concrete class, and the caller ends it
    // with Destroy.
    EXPECT_EQ(clone->Type(), Ellipsoid::ClassName());
    EXPECT_EQ(Walk(clone->FirstAttribute()), Walk(e.FirstAttribute()));
    clone->Destroy();
}

/* An inner guarded stretch that returns must leave the outer one armed. */
TEST(Guard, NestedStretchRestoresTheEnclosingOne)
{
    bool innerDone = false, reachedEnd = false;
    bool *pInner = &innerDone, *pEnd = &reachedEnd;
    // The inner stretch finishes before ku_bomb is called. Had it left the outer guard disarmed,
    // the error would not come back here as a false result.
    bool outer = guard::Guarded([&] {
        *pInner = guard::Guarded([&] {});
        ku_bomb("outer failure\n");
        *pEnd = true;
    });
    EXPECT_TRUE(innerDone);
    EXPECT_FALSE(reachedEnd);
    EXPECT_FALSE(outer);
    // Once the outermost stretch has returned, no recovery point may stay armed.
    EXPECT_EQ(ku_recovery_current(), nullptr);
    /* And a fatal error inside the inner stretch stays inside it. */
    bool innerFailed = false;
    bool *pFailed = &innerFailed;
    outer =
        guard::Guarded([&] { *pFailed = !guard::Guarded([&] { ku_bomb("inner failure\n"); }); });
    // The inner guard took the error, so to the outer one its code simply ran to the end.
    EXPECT_TRUE(outer);
    EXPECT_TRUE(innerFailed);
}

/* The wrapper's magic check is a fatal error; under a guard it is caught
 * and nothing that the test made leaks (the sanitizer build checks). */
TEST(Guard, CaughtFatalErrorLeavesObjectsUsable)
{
    Sphere s;
    s.SetName("ball");
    s.SetAttribute("a", "1");
    EXPECT_TRUE(kt::raises_fatal_quiet([&] { ku_bomb("test failure\n"); }));
    // The same object is changed again after the error, so its attribute list must still work.
    s.SetAttribute("b", "2");
    EXPECT_STREQ(s.Attribute("b"), "2");
}

} // namespace
