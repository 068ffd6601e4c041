// References: bookkeeping of held targets and dependents, automatic deletion, change
// notification with propagation, target deletion, and cloning through a remap.
#include "host/references.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Every Node alive, so that tests can see which ones were deleted.
std::set<const void*> live;

// One notification as a dependent saw it: what was said, and which target was named as its source.
struct Message {
    RefMessage message;
    RefTargetHandle from;
};

// A target with numbered slots that records what it is told.
class Node : public ReferenceTarget {
public:
    // Nodes are made with new, because DeleteMe and the automatic deletion end in a delete.
    explicit Node(int slots = 0) : refs(slots, nullptr) { live.insert(this); }
    ~Node() override { live.erase(this); }

    int NumRefs() override { return static_cast<int>(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i < NumRefs() ? refs[i] : nullptr; }
    // An index past the end grows the slots, so NumRefs() rises with it; i must not be negative.
    // setCalls lets a test tell a slot that was written again from one that was left alone.
    void SetReference(int i, RefTargetHandle r) override {
        if (i >= NumRefs()) refs.resize(i + 1, nullptr);
        refs[i] = r;
        ++setCalls;
    }
    // Logs the message and returns the preset answer, which decides whether the message travels on
    // to this node's own dependents.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, bool) override {
        received.push_back({message, hTarget});
        return answer;
    }
    // Makes a node with as many slots and fills them with clones of the children. A null result
    // stands for a target that cannot be cloned.
    RefTargetHandle Clone(RemapDir& remap) override {
        if (!cloneable) return nullptr;
        auto* n = new Node(NumRefs());
        // ReplaceReference, unlike a plain write to refs, makes the new node a dependent of the
        // child's clone. CloneRef gives nullptr for an empty slot and the earlier clone for a
        // child already copied, which keeps shared children shared.
        for (int i = 0; i < NumRefs(); ++i) n->ReplaceReference(i, remap.CloneRef(refs[i]));
        return n;
    }

    std::vector<RefTargetHandle> refs;
    std::vector<Message> received;
    int setCalls = 0;
    RefResult answer = REF_SUCCEED;
    bool cloneable = true;
};

// A maker that is not itself a target.
class Holder : public ReferenceMaker {
public:
    explicit Holder(int slots) : refs(slots, nullptr) { live.insert(this); }
    ~Holder() override { live.erase(this); }
    int NumRefs() override { return static_cast<int>(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i < NumRefs() ? refs[i] : nullptr; }
    // Unlike Node, the slots do not grow, so i has to be below the number given to the
    // constructor.
    void SetReference(int i, RefTargetHandle r) override { refs[i] = r; }
    std::vector<RefTargetHandle> refs;
};

// Compares addresses without reading through them, so asking about a deleted node is fine. The
// answer can mislead once a new node has been made at the same address, so ask before creating
// more.
bool alive(const void* p) { return live.count(p) > 0; }

// Counts entries instead of testing for presence, because a maker appears in the list once for
// each slot that holds the target.
int countOf(const std::vector<ReferenceMaker*>& v, const ReferenceMaker* m) {
    int n = 0;
    for (const ReferenceMaker* x : v) n += x == m;
    return n;
}

TEST(References, ReplaceReferenceStoresThroughSetReferenceAndTracksTheDependent) {
    auto* m = new Node(2);
    auto* a = new Node;
    EXPECT_EQ(m->ReplaceReference(1, a), REF_SUCCEED);
    EXPECT_EQ(m->GetReference(1), a);
    EXPECT_EQ(m->setCalls, 1);
    ASSERT_EQ(a->Dependents().size(), 1u);
    EXPECT_EQ(a->Dependents()[0], m);

    // Storing the same target again changes nothing.
    m->ReplaceReference(1, a);
    EXPECT_EQ(m->setCalls, 1);
    EXPECT_EQ(a->Dependents().size(), 1u);

    EXPECT_EQ(m->ReplaceReference(-1, a), REF_FAIL);
    // Deleting m lets go of a, which has no other dependent, so a goes without a delete of its
    // own.
    m->DeleteMe();
    EXPECT_FALSE(alive(a));
}

TEST(References, TargetLeftWithoutDependentsIsDeleted) {
    auto* m = new Node(1);
    auto* a = new Node;
    auto* b = new Node;
    m->ReplaceReference(0, a);
    m->ReplaceReference(0, b);
    EXPECT_FALSE(alive(a));
    EXPECT_EQ(m->GetReference(0), b);
    m->DeleteReference(0);
    EXPECT_FALSE(alive(b));
    EXPECT_EQ(m->GetReference(0), nullptr);
    // The three writes are a, then b, then the nullptr from DeleteReference. Replacing a by b
    // wrote the slot once, without clearing it in between.
    EXPECT_EQ(m->setCalls, 3);
    m->DeleteMe();
}

TEST(References, SharedTargetLivesUntilItsLastDependentLetsGo) {
    auto* m1 = new Node(2);
    auto* m2 = new Node(1);
    auto* a = new Node;
    m1->ReplaceReference(0, a);
    m1->ReplaceReference(1, a);  // the same target in two slots of one maker
    m2->ReplaceReference(0, a);
    EXPECT_EQ(countOf(a->Dependents(), m1), 2);
    EXPECT_EQ(countOf(a->Dependents(), m2), 1);

    m1->DeleteReference(0);
    m2->DeleteReference(0);
    // Three holds less two leaves slot 1 of m1, and that single entry keeps a alive.
    EXPECT_TRUE(alive(a));
    EXPECT_EQ(countOf(a->Dependents(), m1), 1);
    m1->DeleteReference(1);
    EXPECT_FALSE(alive(a));
    m1->DeleteMe();
    m2->DeleteMe();
}

TEST(References, TargetNeverHeldIsNotAutoDeleted) {
    auto* a = new Node;
    // The dependents list is empty here just as it is after a last release, so an empty list alone
    // must not lead to deletion; a new target would otherwise be lost before anyone holds it.
    a->MaybeAutoDelete();
    EXPECT_TRUE(alive(a));
    delete a;
}

TEST(References, KeepingTheOldTargetOnRequest) {
    auto* m = new Node(1);
    auto* a = new Node;
    auto* b = new Node;
    m->ReplaceReference(0, a);
    // The false argument turns off the automatic deletion of the old target, so a is left to the
    // test, which deletes it below.
    m->ReplaceReference(0, b, false);
    EXPECT_TRUE(alive(a));
    EXPECT_TRUE(a->Dependents().empty());
    delete a;
    m->DeleteMe();
    EXPECT_FALSE(alive(b));
}

TEST(References, ReplacingByAPartOfTheOldSubTreeKeepsThatPart) {
    auto* m = new Node(1);
    auto* a = new Node(1);
    auto* b = new Node;
    m->ReplaceReference(0, a);
    a->ReplaceReference(0, b);
    // Releasing a deletes it, and a then lets go of b. For b to survive, m has to be entered as
    // its dependent before a is released; in the other order b would lose its last dependent and
    // be deleted with a.
    m->ReplaceReference(0, b);
    EXPECT_FALSE(alive(a));
    ASSERT_TRUE(alive(b));
    ASSERT_EQ(b->Dependents().size(), 1u);
    EXPECT_EQ(b->Dependents()[0], m);
    m->DeleteMe();
    EXPECT_FALSE(alive(b));
}

TEST(References, NotificationReachesEveryDependentAndPropagatesUpward) {
    // leaf <- mid <- top, and leaf <- side.
    auto* top = new Node(1);
    auto* mid = new Node(1);
    auto* side = new Node(1);
    auto* leaf = new Node;
    top->ReplaceReference(0, mid);
    mid->ReplaceReference(0, leaf);
    side->ReplaceReference(0, leaf);

    // Leaf tells mid and side. Mid answers REF_SUCCEED, so its own dependent, top, hears the
    // message next.
    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    ASSERT_EQ(mid->received.size(), 1u);
    EXPECT_EQ(mid->received[0].message, REFMSG_CHANGE);
    EXPECT_EQ(mid->received[0].from, leaf);
    ASSERT_EQ(side->received.size(), 1u);
    EXPECT_EQ(side->received[0].from, leaf);
    ASSERT_EQ(top->received.size(), 1u);
    EXPECT_EQ(top->received[0].from, mid);  // each level names its own target

    // Without propagation only the direct dependents hear it.
    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, false);
    EXPECT_EQ(mid->received.size(), 2u);
    EXPECT_EQ(top->received.size(), 1u);

    // A dependent that does not answer REF_SUCCEED stops the message there.
    mid->answer = REF_STOP;
    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_EQ(mid->received.size(), 3u);
    EXPECT_EQ(top->received.size(), 1u);

    // Top takes mid with it, but leaf is still held by side and goes with the next call.
    top->DeleteMe();
    side->DeleteMe();
    EXPECT_TRUE(live.empty());
}

TEST(References, MakerHoldingATargetTwiceHearsItOnce) {
    auto* m = new Node(2);
    auto* a = new Node;
    m->ReplaceReference(0, a);
    m->ReplaceReference(1, a);
    a->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    // The dependents list names m twice here, so delivery has to skip the repeated entry.
    EXPECT_EQ(m->received.size(), 1u);
    m->DeleteMe();
}

TEST(References, NotificationEndsInACycle) {
    auto* a = new Node(1);
    auto* b = new Node(1);
    a->ReplaceReference(0, b);
    b->ReplaceReference(0, a);
    // Each node is the other's dependent: a tells b, b passes it on to a, and there the walk has
    // to stop instead of telling b again.
    a->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    ASSERT_EQ(b->received.size(), 1u);
    EXPECT_EQ(b->received[0].from, a);
    ASSERT_EQ(a->received.size(), 1u);
    EXPECT_EQ(a->received[0].from, b);
    // Break the cycle so that both go.
    a->DeleteReference(0);
    // Releasing b destroyed it, b let go of a in turn, and a was deleted inside its own
    // DeleteReference call. From here on both pointers are good for comparing addresses alone.
    EXPECT_FALSE(alive(b));
    EXPECT_FALSE(alive(a));
}

TEST(References, DeletedTargetIsDroppedFromEverySlotOfItsMakers) {
    // Both ways of ending a target have to clear the slots and tell the makers, so the same checks
    // run for DeleteMe and for a plain delete.
    for (bool viaDeleteMe : {true, false}) {
        SCOPED_TRACE(viaDeleteMe ? "DeleteMe" : "delete");
        auto* m = new Node(3);
        auto* other = new Node(1);
        auto* a = new Node;
        m->ReplaceReference(0, a);
        m->ReplaceReference(2, a);
        other->ReplaceReference(0, a);
        if (viaDeleteMe)
            a->DeleteMe();
        else
            delete a;
        EXPECT_FALSE(alive(a));
        EXPECT_EQ(m->GetReference(0), nullptr);
        EXPECT_EQ(m->GetReference(2), nullptr);
        EXPECT_EQ(other->GetReference(0), nullptr);
        // Two slots of m held a, yet one message covers them both.
        ASSERT_EQ(m->received.size(), 1u);
        EXPECT_EQ(m->received[0].message, REFMSG_TARGET_DELETED);
        EXPECT_EQ(m->received[0].from, a);
        EXPECT_EQ(other->received.size(), 1u);
        m->DeleteMe();
        other->DeleteMe();
        EXPECT_TRUE(live.empty());
    }
}

TEST(References, DestroyedMakerReleasesWhatItHeld) {
    auto* keeper = new Node(1);
    auto* owned = new Node;
    auto* shared = new Node;
    {
        // The destructor of Holder does nothing but leave live, so the release happens in the base
        // class. By then the slots vector is gone and the overrides can no longer be reached, so
        // the base has to know the held targets without calling GetReference.
        Holder h(2);
        h.ReplaceReference(0, owned);
        h.ReplaceReference(1, shared);
        keeper->ReplaceReference(0, shared);
    }
    EXPECT_FALSE(alive(owned));
    ASSERT_TRUE(alive(shared));
    ASSERT_EQ(shared->Dependents().size(), 1u);
    EXPECT_EQ(shared->Dependents()[0], keeper);
    keeper->DeleteMe();
    EXPECT_TRUE(live.empty());
}

TEST(References, DeleteAllRefsReleasesEverySlot) {
    auto* m = new Node(3);
    auto* a = new Node;
    auto* b = new Node;
    m->ReplaceReference(0, a);
    m->ReplaceReference(2, b);
    // Slot 1 was never filled, so an empty slot between filled ones has to be passed over.
    m->DeleteAllRefs();
    EXPECT_FALSE(alive(a));
    EXPECT_FALSE(alive(b));
    EXPECT_EQ(m->GetReference(0), nullptr);
    EXPECT_EQ(m->GetReference(2), nullptr);
    EXPECT_TRUE(alive(m));
    m->DeleteMe();
    EXPECT_FALSE(alive(m));
}

// A map whose sub-maps live in the table of a block it holds (slot 0), answered from a list
// cached from that table (slots 1 to n), as Quiltex and the gradient's key maps do; the map
// does not hold them itself. It counts every time a slot is asked while it names a freed one.
int askedForFreed = 0;
class ListMap : public ReferenceTarget {
public:
    ListMap() { live.insert(this); }
    ~ListMap() override { live.erase(this); }
    int NumRefs() override { return 1 + static_cast<int>(cached.size()); }
    RefTargetHandle GetReference(int i) override {
        if (i == 0) return table;
        RefTargetHandle m = i <= static_cast<int>(cached.size()) ? cached[i - 1] : nullptr;
        if (m && !alive(m)) ++askedForFreed;
        return m;
    }
    void SetReference(int i, RefTargetHandle r) override {
        if (i == 0) table = static_cast<Node*>(r);
        else if (i <= static_cast<int>(cached.size())) cached[i - 1] = r;
    }
    Node* table = nullptr;
    std::vector<RefTargetHandle> cached;
};

// A scene holds the list map and its sub-maps in some order; letting go of everything in any
// order never asks a slot about a target another release has deleted, and frees every one.
TEST(References, TeardownOfSubMapListsIsSafeInAnyOrder) {
    for (const std::vector<int> order : {std::vector<int>{0, 1, 2}, {1, 2, 0}, {1, 0, 2}}) {
        askedForFreed = 0;
        auto* scene = new Holder(3);
        auto* list = new ListMap;
        auto* table = new Node(2);
        auto* a = new Node;
        auto* b = new Node;
        list->cached = {a, b};
        list->ReplaceReference(0, table);
        table->ReplaceReference(0, a);
        table->ReplaceReference(1, b);
        RefTargetHandle parts[] = {list, a, b};
        for (int slot = 0; slot < 3; ++slot) scene->ReplaceReference(slot, parts[order[slot]]);
        scene->DeleteAllRefs();
        EXPECT_EQ(askedForFreed, 0) << order[0] << order[1] << order[2];
        EXPECT_FALSE(alive(list) || alive(table) || alive(a) || alive(b)) << order[0] << order[1] << order[2];
        delete scene;
    }
    EXPECT_TRUE(live.empty());
}

TEST(References, CloneCopiesASharedSubTreeOnce) {
    // root holds a and b; both hold s, which holds leaf.
    auto* root = new Node(2);
    auto* a = new Node(1);
    auto* b = new Node(1);
    auto* s = new Node(1);
    auto* leaf = new Node;
    root->ReplaceReference(0, a);
    root->ReplaceReference(1, b);
    a->ReplaceReference(0, s);
    b->ReplaceReference(0, s);
    s->ReplaceReference(0, leaf);

    auto* copy = static_cast<Node*>(CloneRefHierarchy(root));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, root);
    auto* a2 = static_cast<Node*>(copy->GetReference(0));
    auto* b2 = static_cast<Node*>(copy->GetReference(1));
    ASSERT_TRUE(a2 && b2);
    EXPECT_NE(a2, a);
    EXPECT_NE(b2, b);
    auto* s2 = a2->GetReference(0);
    EXPECT_NE(s2, s);
    EXPECT_EQ(b2->GetReference(0), s2);
    // The two dependents are the clones of a and b. The originals must not show up here, nor the
    // new nodes in the list of s.
    EXPECT_EQ(static_cast<Node*>(s2)->Dependents().size(), 2u);
    EXPECT_NE(static_cast<Node*>(s2)->GetReference(0), leaf);
    // Five originals and five clones. Copying s once per holder would also copy leaf twice and
    // give twelve.
    EXPECT_EQ(live.size(), 10u);

    copy->DeleteMe();
    root->DeleteMe();
    EXPECT_TRUE(live.empty());
}

TEST(References, RemapAnswersTheSameCloneAndNoneForNone) {
    auto* a = new Node;
    RemapDir remap;
    EXPECT_EQ(remap.CloneRef(nullptr), nullptr);
    RefTargetHandle c = remap.CloneRef(a);
    EXPECT_EQ(remap.CloneRef(a), c);
    EXPECT_EQ(remap.FindMapping(a), c);
    // The mapping runs from original to clone and not back.
    EXPECT_EQ(remap.FindMapping(c), nullptr);

    auto* fixed = new Node;
    fixed->cloneable = false;
    EXPECT_EQ(remap.CloneRef(fixed), nullptr);
    delete fixed;
    // Nothing ever held the clone, so no automatic deletion applies and the test has to delete it.
    delete c;
    delete a;
}

}  // namespace
