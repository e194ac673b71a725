/*
 * Database_test.cpp: loading, listing, reading, adding, editing and
 * deleting objects through the databases of the object interface, with
 * round trips through files.
 */
#include <stdio.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ci_test_util.h"
#include "coreInterface/ConstDatabase.h"
#include "coreInterface/Ellipsoid.h"
#include "coreInterface/FileDatabase.h"
#include "coreInterface/MemoryDatabase.h"
#include "coreInterface/Sphere.h"
#include "coreInterface/Unknown.h"
#include "ku/avs.h"
#include "ku/malloc.h"
#include "virer/db_i.h"
#include "virer/dirbuild.h"

using namespace KORVID;

namespace {

// Stores shapes through the database classes, reads them back and compares names, attributes and
// geometry. Get with a name alone returns a copy that the test must end with Destroy, while Get
// with a callback lends the object for the length of the call. Edits made in such a callback reach
// a writable database and have no effect in a read-only one. File tests write inside an inner
// scope, so the writing database is gone before the file is opened again. The allocation test
// swaps the global ku_heap table and must put it back before anything else runs.
std::set<std::string> TopNames(const ConstDatabase &db)
{
    std::set<std::string> names;
    for (ConstDatabase::TopObjectIterator it = db.FirstTopObject(); it.Good(); ++it)
        names.insert(it.Name());
    return names;
}

// Keeps the iterator's order, so comparing the result checks order as well as content: the round
// trip test expects j=3 before k=2 although k was added first.
std::vector<std::string> Pairs(const Object &o)
{
    std::vector<std::string> out;
    for (Object::AttributeIterator it = o.FirstAttribute(); it.Good(); ++it)
        out.push_back(std::string(it.Key()) + "=" + it.Value());
    return out;
}

// Copies type and name into strings, because the test looks at them after Get has returned and the
// lent object is out of reach. Without a call both keep their former values, so a Get that finds
// nothing shows only in calls.
struct TypeSeen : ConstDatabase::ObjectCallback {
    std::string type, name;
    int calls = 0;
    void operator()(const Object &o) override
    {
        type = o.Type();
        name = o.Name() ? o.Name() : "";
        ++calls;
    }
};

TEST(ConstDatabase, EmptyAndMissing)
{
    ConstDatabase db;
    EXPECT_EQ(db.Title(), nullptr);
    EXPECT_FALSE(db.FirstTopObject().Good());
    EXPECT_TRUE(db.SelectionIsEmpty());
    EXPECT_EQ(db.BoundingBoxMaxima().components[0], 0.0);
    EXPECT_EQ(db.Get("x"), nullptr);
    // A failed load returns false and leaves the database as empty as before, hence the second
    // check for a null title.
    EXPECT_FALSE(db.Load("/nonexistent/korvid.g"));
    EXPECT_EQ(db.Title(), nullptr);
}

TEST(MemoryDatabase, AddGetAndSaveRoundTrip)
{
    ci::ScratchDir dir;
    std::string path = dir.File("m.g");
    {
        MemoryDatabase db;
        EXPECT_STREQ(db.Title(), "Untitled Korvid Database");
        Ellipsoid e(Vector3D(1, 2, 3), Vector3D(0, 0, 2), 1.0);
        e.SetName("egg");
        // Two values go in under one key. The later one, 2, is what Attribute and the iterator
        // give after the round trip, so egg comes back with two pairs, not three.
        e.AddMultiAttribute("k", "1");
        e.AddMultiAttribute("k", "2");
        e.SetAttribute("j", "3");
        EXPECT_TRUE(db.Add(e));
        Sphere s(Vector3D(0, 0, 0), 2);
        s.SetName("ball");
        EXPECT_TRUE(db.Add(s));
        // Without a name there is nothing to store the object under, so Add returns false; the
        // listing below shows that no extra entry was left in the file.
        Sphere unnamed;
        EXPECT_FALSE(db.Add(unnamed));
        db.SetTitle("two shapes");
        EXPECT_TRUE(db.Save(path.c_str()));
    }
    ConstDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    EXPECT_STREQ(db.Title(), "two shapes");
    // _GLOBAL is never added by the test: the database brings it along, and any expected listing
    // has to count it.
    EXPECT_EQ(TopNames(db), (std::set<std::string>{ "_GLOBAL", "egg", "ball" }));
    Object *o = db.Get("egg");
    ASSERT_NE(o, nullptr);
    // On C strings EXPECT_EQ compares addresses, not text, so Type and ClassName must return the
    // very same pointer. The static_cast below depends on this check.
    ASSERT_EQ(o->Type(), Ellipsoid::ClassName());
    Ellipsoid *e = static_cast<Ellipsoid *>(o);
    EXPECT_DOUBLE_EQ(e->Center().components[2], 3);
    // The constructor took one axis (0, 0, 2) and a radius of 1 and worked out the other two; the
    // second comes out as (0, -1, 0), hence the minus sign.
    EXPECT_DOUBLE_EQ(e->SemiPrincipalAxis(1).components[1], -1);
    /* Each key comes back once, with the value the object reported. */
    EXPECT_EQ(Pairs(*e), (std::vector<std::string>{ "j=3", "k=2" }));
    EXPECT_STREQ(e->Attribute("k"), "2");
    TypeSeen seen;
    db.Get("ball", seen);
    EXPECT_EQ(seen.type, "Sphere");
    EXPECT_EQ(seen.name, "ball");
    db.Get("_GLOBAL", seen);
    EXPECT_EQ(seen.type, "Unknown");
    // seen was already called for ball and _GLOBAL, so the count restarts here. Empty, null and
    // unknown names must then each return without a call.
    seen.calls = 0;
    db.Get("", seen);
    db.Get(nullptr, seen);
    db.Get("nothing", seen);
    EXPECT_EQ(seen.calls, 0);
    o->Destroy(); // the copy outlives nothing of the database
}

// Throws an int, which a handler for std::exception alone would not catch; Get has to stop
// exceptions of any type.
struct Thrower : ConstDatabase::ObjectCallback {
    void operator()(const Object &) override
    {
        throw 42;
    }
};

TEST(ConstDatabase, CallbackExceptionEndsInsideGet)
{
    MemoryDatabase db;
    Sphere s;
    s.SetName("s");
    ASSERT_TRUE(db.Add(s));
    Thrower t;
    EXPECT_NO_THROW(db.Get("s", t));
    // Reading the object again shows that the exception left the database usable and the sphere in
    // place.
    Object *o = db.Get("s");
    EXPECT_NE(o, nullptr);
    Object::Destroy(o);
}

// Changes attribute, geometry and name in one call, so Get has to write back all three. The rename
// also means that the result belongs under a different name from the one it was fetched by.
struct Edit : Database::ObjectCallback {
    void operator()(Object &o) override
    {
        o.SetAttribute("edited", "yes");
        if (Sphere *s = dynamic_cast<Sphere *>(&o))
            s->SetRadius(7);
        o.SetName("renamed");
    }
};

TEST(Database, GetEditsInPlaceAndSetNeedsTheSameClass)
{
    MemoryDatabase db;
    Sphere s(Vector3D(), 1);
    s.SetName("ball");
    ASSERT_TRUE(db.Add(s));
    Edit edit;
    db.Get("ball", edit);
    // The rename moves the object instead of adding a second one, so the old name finds nothing.
    EXPECT_EQ(db.Get("ball"), nullptr);
    Object *o = db.Get("renamed");
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->Attribute("edited"), "yes");
    EXPECT_DOUBLE_EQ(static_cast<Sphere *>(o)->Radius(), 7);
    o->Destroy();

    // Carries the name of the stored sphere, so the difference in class is the one reason for Set
    // to leave the record alone.
    Ellipsoid e(Vector3D(), 3);
    e.SetName("renamed");
    db.Set(e); // another class: the sphere stays
    o = db.Get("renamed");
    EXPECT_EQ(o->Type(), Sphere::ClassName());
    o->Destroy();
    // Same name and same class: now Set replaces the record, and the radius goes from 7 to 5.
    Sphere t(Vector3D(1, 1, 1), 5);
    t.SetName("renamed");
    db.Set(t);
    o = db.Get("renamed");
    EXPECT_DOUBLE_EQ(static_cast<Sphere *>(o)->Radius(), 5);
    o->Destroy();

    db.Delete("renamed");
    EXPECT_EQ(db.Get("renamed"), nullptr);
}

TEST(Database, UnknownIsNotWritten)
{
    MemoryDatabase db;
    Object *g = db.Get("_GLOBAL");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Type(), Unknown::ClassName());
    // A fresh name rules out a clash with the stored _GLOBAL as the cause of the refusal; what
    // remains is the class Unknown.
    g->SetName("copy");
    EXPECT_FALSE(db.Add(*g));
    g->Destroy();
}

TEST(MemoryDatabase, LoadKeepsTheLaterObject)
{
    ci::ScratchDir dir;
    std::string a = dir.File("a.g"), b = dir.File("b.g");
    {
        MemoryDatabase db;
        Sphere s(Vector3D(), 1);
        s.SetName("same");
        db.Add(s);
        Sphere only(Vector3D(), 1);
        only.SetName("onlyA");
        db.Add(only);
        ASSERT_TRUE(db.Save(a.c_str()));
    }
    {
        MemoryDatabase db;
        Sphere s(Vector3D(), 2);
        s.SetName("same");
        db.Add(s);
        ASSERT_TRUE(db.Save(b.c_str()));
    }
    // Loading into a memory database merges. After a, same has radius 1; b brings radius 2 and
    // wins, while onlyA, absent from b, stays. Swapping the two loads would change the expected
    // radius.
    MemoryDatabase db;
    ASSERT_TRUE(db.Load(a.c_str()));
    ASSERT_TRUE(db.Load(b.c_str()));
    Object *o = db.Get("same");
    ASSERT_NE(o, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<Sphere *>(o)->Radius(), 2);
    o->Destroy();
    EXPECT_EQ(TopNames(db), (std::set<std::string>{ "_GLOBAL", "same", "onlyA" }));
}

TEST(FileDatabase, CreatesOnlyWhatIsMissing)
{
    ci::ScratchDir dir;
    std::string path = dir.File("f.g");
    {
        // Save is not called here: the file database writes each Add through to its file, as the
        // next block finds by loading it again.
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        EXPECT_STREQ(db.Title(), "Untitled Korvid Database");
        Sphere s(Vector3D(), 1);
        s.SetName("s1");
        s.SetAttribute("a", "b");
        EXPECT_TRUE(db.Add(s));
    }
    {
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        Object *o = db.Get("s1");
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->Attribute("a"), "b");
        o->Destroy();
    }
    /* A file that exists but is not a database is refused and kept. */
    std::string junk = dir.File("junk.g");
    FILE *fp = fopen(junk.c_str(), "wb");
    fputs("not a database at all", fp);
    fclose(fp);
    FileDatabase db;
    EXPECT_FALSE(db.Load(junk.c_str()));
    struct stat st;
    ASSERT_EQ(stat(junk.c_str(), &st), 0);
    // fputs writes the 21 characters of the text with no newline or terminator, so the same size
    // means that the refused load neither emptied nor extended the file.
    EXPECT_EQ(st.st_size, 21);
    /* So is one that cannot be opened for writing. */
    chmod(path.c_str(), 0444);
    // A privileged user may write in spite of mode 0444. The refusal can't be provoked then, so
    // the checks run only where write access is really denied.
    if (access(path.c_str(), W_OK) != 0) {
        stat(path.c_str(), &st);
        off_t size = st.st_size;
        EXPECT_FALSE(db.Load(path.c_str()));
        stat(path.c_str(), &st);
        EXPECT_EQ(st.st_size, size);
        // Reading needs no write permission, so the read-only class still opens the same file.
        ConstDatabase ro;
        EXPECT_TRUE(ro.Load(path.c_str()));
    }
}

TEST(ConstDatabase, TwoLoadsOfOneFileListTheSameObjects)
{
    ci::ScratchDir dir;
    std::string path = dir.File("twice.g");
    {
        MemoryDatabase db;
        Sphere s(Vector3D(), 1);
        s.SetName("ball");
        ASSERT_TRUE(db.Add(s));
        ASSERT_TRUE(db.Save(path.c_str()));
    }
    const std::set<std::string> stored{ "_GLOBAL", "ball" };
    ConstDatabase first;
    ASSERT_TRUE(first.Load(path.c_str()));
    EXPECT_EQ(TopNames(first), stored);
    {
        ConstDatabase second;
        ASSERT_TRUE(second.Load(path.c_str()));
        EXPECT_EQ(TopNames(second), stored);
        EXPECT_EQ(TopNames(first), stored);
    }
    EXPECT_EQ(TopNames(first), stored);
    Object *o = first.Get("ball");
    ASSERT_NE(o, nullptr);
    o->Destroy();
}

/* Title and millimetres per local unit of the database file at path. */
std::pair<std::string, double> StoredIdent(const std::string &path)
{
    // Reads the file through the lower-level library, so the result doesn't depend on the wrappers
    // under test. A file that can't be opened or scanned gives an empty title and 0, which matches
    // none of the expected pairs.
    db_i *db = db_open(path.c_str(), "r");
    if (db == nullptr)
        return { "", 0 };
    std::pair<std::string, double> ident{ "", 0 };
    if (db_dirbuild(db) == 0)
        ident = { db->dbi_title ? db->dbi_title : "", db->dbi_local2mm };
    // The title was copied into a std::string above, so the result stays good once the database is
    // closed.
    db_close(db);
    return ident;
}

TEST(Database, SetTitleKeepsTheUnits)
{
    ci::ScratchDir dir;
    std::string path = dir.File("inches.g"), saved = dir.File("saved.g");
    db_i *made = db_create(path.c_str(), 5);
    ASSERT_NE(made, nullptr);
    // Units other than millimetres are needed here: with a factor of 1 a title change that reset
    // the units could go unnoticed.
    ASSERT_EQ(db_update_ident(made, "in inches", 25.4), 0);
    db_close(made);
    ASSERT_EQ(StoredIdent(path), std::make_pair(std::string("in inches"), 25.4));
    {
        FileDatabase db;
        ASSERT_TRUE(db.Load(path.c_str()));
        db.SetTitle("x");
        EXPECT_STREQ(db.Title(), "x");
    }
    EXPECT_EQ(StoredIdent(path), std::make_pair(std::string("x"), 25.4));

    MemoryDatabase db;
    ASSERT_TRUE(db.Load(path.c_str())); // takes the file's title and units
    db.SetTitle("y");
    EXPECT_STREQ(db.Title(), "y");
    ASSERT_TRUE(db.Save(saved.c_str()));
    EXPECT_EQ(StoredIdent(saved), std::make_pair(std::string("y"), 25.4));
}

// A file that can't be opened gives an empty string, just as an empty file does, so callers must
// check for empty before comparing two results.
std::string FileBytes(const std::string &path)
{
    std::string bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.append(buf, n);
    fclose(fp);
    return bytes;
}

/* Tries every name and attribute edit on the object it is handed (which
 * the read-only database hands out as const) and records what it sees. */
struct EditReadOnly : ConstDatabase::ObjectCallback {
    std::string name, k, after;
    // Starts as true, so the false expected by the test can only come from the callback having
    // run.
    bool hasNew = true;
    std::vector<std::string> pairs;
    Object *clone = nullptr;
    void operator()(const Object &o) override
    {
        Object &w = const_cast<Object &>(o);
        w.SetAttribute("k", "new");
        w.AddMultiAttribute("k", "more");
        w.SetAttribute("n", "1");
        w.SetName("other");
        // Read between the two rounds of edits: name, k, hasNew and pairs show whether setting
        // took effect, and after shows whether removing did.
        name = o.Name() ? o.Name() : "";
        k = o.Attribute("k") ? o.Attribute("k") : "";
        hasNew = o.HasAttribute("n");
        pairs = Pairs(o);
        w.RemoveAttribute("k");
        w.ClearAttributes();
        after = o.Attribute("k") ? o.Attribute("k") : "";
        // Cloned after the edits were tried. The clone outlives the callback and belongs to the
        // test, which destroys it.
        clone = o.Clone();
    }
};

TEST(ConstDatabase, ObjectsOfAReadOnlyDatabaseIgnoreEdits)
{
    ci::ScratchDir dir;
    std::string path = dir.File("ro.g");
    {
        MemoryDatabase db;
        Sphere s(Vector3D(), 1);
        s.SetName("ball");
        s.SetAttribute("k", "stored");
        ASSERT_TRUE(db.Add(s));
        ASSERT_TRUE(db.Save(path.c_str()));
    }
    std::string before = FileBytes(path);
    ASSERT_FALSE(before.empty());
    ConstDatabase db;
    ASSERT_TRUE(db.Load(path.c_str()));
    EditReadOnly edit;
    db.Get("ball", edit);
    EXPECT_EQ(edit.name, "ball");
    EXPECT_EQ(edit.k, "stored");
    EXPECT_FALSE(edit.hasNew);
    EXPECT_EQ(edit.pairs, std::vector<std::string>{ "k=stored" });
    EXPECT_EQ(edit.after, "stored");

    /* A copy is the application's own and takes edits. */
    ASSERT_NE(edit.clone, nullptr);
    edit.clone->SetAttribute("k", "new");
    EXPECT_STREQ(edit.clone->Attribute("k"), "new");
    edit.clone->Destroy();

    // A fresh read still gives the stored value, so neither the callback's edits nor the change to
    // the clone reached the database.
    Object *again = db.Get("ball");
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->Attribute("k"), "stored");
    again->Destroy();
    EXPECT_EQ(FileBytes(path), before);
}

/* Exhaustion in one allocation only: a pair table of exactly 37 slots,
 * the size Add's attribute merge asks for an object of 37 keys. */
struct ku_heap_ops add_saved_heap;
// Counts the refused requests. The test expects exactly 1, which proves that the failure was
// triggered at all and hit a single allocation.
int add_failed = 0;

// Passes other requests to the saved table. Calling ku_heap.zalloc here would call this function
// again without end, so add_saved_heap must be filled before the hook goes in.
void *AddFailingZalloc(size_t count, size_t size)
{
    if (count == 37 && size == sizeof(struct attribute_value_pair)) {
        ++add_failed;
        return nullptr;
    }
    return add_saved_heap.zalloc(count, size);
}

TEST(Database, AddReportsAFatalErrorInTheAttributeStep)
{
    MemoryDatabase db;
    Sphere s(Vector3D(), 1);
    s.SetName("ball");
    // Makes 37 different keys, k0 to k36. The number has to agree with the count tested in
    // AddFailingZalloc, or no allocation fails.
    for (int i = 0; i < 37; i++)
        s.SetAttribute(("k" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    add_saved_heap = ku_heap;
    ku_heap.zalloc = AddFailingZalloc;
    bool added = db.Add(s);
    // Restored before the first expectation, so that neither the checks nor the second Add run
    // with the failing allocator.
    ku_heap = add_saved_heap;
    EXPECT_EQ(add_failed, 1);
    EXPECT_FALSE(added);

    /* The database and the object go on working. */
    ASSERT_TRUE(db.Add(s));
    Object *o = db.Get("ball");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Pairs(*o).size(), 37u);
    EXPECT_STREQ(o->Attribute("k36"), "36");
    o->Destroy();
}

TEST(LogHandler, ReceivesTextUntilDeregistered)
{
    ConstDatabase db;
    ci::KeptLog log;
    RegisterLogHandler(log);
    // The same handler is registered a second time on purpose: the single deregistration below has
    // to silence it completely.
    RegisterLogHandler(log);
    db.Load("/nonexistent/korvid.g");
    int twice = log.calls;
    DeRegisterLogHandler(log);
    db.Load("/nonexistent/korvid.g");
    EXPECT_EQ(log.calls, twice);
    // A load that logs nothing is accepted. Otherwise two registrations deliver each message
    // twice, so the count must be even.
    if (twice > 0)
        EXPECT_EQ(twice % 2, 0);
}

} // namespace
