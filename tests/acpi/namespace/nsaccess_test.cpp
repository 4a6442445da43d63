/*
 * Checks the ACPI namespace from outside: what root initialization creates, how names are looked
 * up or entered, and how a method is installed from an AML table. NamespaceTest sets up the root,
 * SearchTree hangs a small device tree below it, and InstallMethod builds table images in memory.
 * A typical check turns external text into an internal name, runs one lookup and compares the
 * status, the node and the printed message. The tests share the global namespace root and the
 * captured output, which Take empties, so earlier messages must be taken before a check that text
 * is absent. Nodes and objects a test makes must be handed to the namespace or released, because a
 * leak check runs after teardown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/acpi/namespace/namespace_fixture.h"
#include "tests/support/aml_builder.h"

namespace {

using zgtest::AddNode;
using zgtest::NameOf;
using zgtest::NamespaceTest;
using zgtest::PathOf;

TEST_F(NamespaceTest, PredefinedObjectsInOrderWithTheirValues)
{
    struct Expected {
        const char* name;
        AcpiObjectType type;
    };
    // The order is part of the check: the loop takes one row per peer in the root's child list, so
    // a row out of place makes the names mismatch.
    const Expected expected[] = {
        {"_GPE", ACPI_TYPE_LOCAL_SCOPE}, {"_PR_", ACPI_TYPE_LOCAL_SCOPE}, {"_SB_", ACPI_TYPE_DEVICE},
        {"_SI_", ACPI_TYPE_LOCAL_SCOPE}, {"_TZ_", ACPI_TYPE_DEVICE},      {"_REV", ACPI_TYPE_INTEGER},
        {"_OS_", ACPI_TYPE_STRING},      {"_GL_", ACPI_TYPE_MUTEX},       {"_OSI", ACPI_TYPE_METHOD},
    };
    AcpiNsNode* node = Root()->child;
    for (const Expected& e : expected) {
        // Stops the test here if the list is shorter than the table, since the next lines read
        // through the pointer.
        ASSERT_NE(node, nullptr) << e.name;
        EXPECT_EQ(std::string(node->name.ascii, 4), e.name);
        EXPECT_EQ(node->type, e.type) << e.name;
        EXPECT_EQ(node->owner_id, 0) << e.name;
        EXPECT_EQ(node->parent, Root()) << e.name;
        node = node->peer;
    }
    // After the last row the peer must be null, so an extra predefined object fails here.
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(Root()->name.integer, ACPI_ROOT_NAME);
    EXPECT_EQ(Root()->type, ACPI_TYPE_DEVICE);

    // Gives null both when the name is not found and when the node has no object, which is why the
    // callers assert the result before reading it.
    auto object_of = [&](const char* path) -> AcpiOperandObject* {
        AcpiNsNode* found = nullptr;
        EXPECT_EQ(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &found), AE_OK) << path;
        return found ? static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(found)) : nullptr;
    };
    AcpiOperandObject* revision = object_of("\\_REV");
    ASSERT_NE(revision, nullptr);
    EXPECT_EQ(revision->integer.value, 2u);

    AcpiOperandObject* os = object_of("\\_OS_");
    ASSERT_NE(os, nullptr);
    EXPECT_STREQ(os->string.pointer, "Microsoft Windows NT");
    // The length leaves out the terminator: 9 + 1 + 7 + 1 + 2 = 20.
    EXPECT_EQ(os->string.length, 20u);
    // The flag marks text that is not a heap block, so deleting the string object must not free
    // it.
    EXPECT_TRUE(os->common.flags & AOPOBJ_STATIC_POINTER);

    AcpiOperandObject* global_lock = object_of("\\_GL_");
    ASSERT_NE(global_lock, nullptr);
    EXPECT_EQ(global_lock->mutex.sync_level, 0);
    EXPECT_NE(global_lock->mutex.os_mutex, nullptr);
    // The global and the namespace node must share one mutex object; two objects would let the
    // lock be held twice.
    EXPECT_EQ(AcpiGbl_GlobalLockMutex, global_lock);
    EXPECT_NE(AcpiGbl_GlobalLockSemaphore, nullptr);

    AcpiOperandObject* osi = object_of("\\_OSI");
    ASSERT_NE(osi, nullptr);
    EXPECT_EQ(osi->method.param_count, 1);
    EXPECT_EQ(osi->method.info_flags, ACPI_METHOD_INTERNAL_ONLY);
    EXPECT_TRUE(osi->common.flags & AOPOBJ_DATA_VALID);
    // The method is carried out by a native function, so dispatch is set and there is no AML body
    // to point to.
    EXPECT_EQ(osi->method.dispatch, &AcpiUtOsiImplementation);
    EXPECT_EQ(osi->method.aml_start, nullptr);

    // The first child is _GPE, as the first row above requires. It serves as the GPE device by its
    // node alone, with no object attached.
    EXPECT_EQ(AcpiGbl_FadtGpeDevice, Root()->child);
    EXPECT_EQ(AcpiNsGetAttachedObject(Root()->child), nullptr);

    // A second initialization finds the root published and adds nothing.
    ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    // Nine is the number of rows in the table above; a second pass that entered the names again
    // would give a higher count.
    uint32_t children = 0;
    for (AcpiNsNode* child = Root()->child; child; child = child->peer) {
        children++;
    }
    EXPECT_EQ(children, 9u);
}

TEST_F(NamespaceTest, OsiMethodOnlyWhileItsSettingIsOn)
{
    // SetUp has already built a namespace, and a root that exists makes initialization add
    // nothing. It has to go first, or the changed setting would have no effect.
    AcpiNsTerminate();
    AcpiGbl_CreateOsiMethod = false;
    const AcpiStatus status = AcpiNsRootInitialize();
    // Restored before the status is asserted: a failing ASSERT leaves the test at once, and the
    // setting would stay off for the tests that follow.
    AcpiGbl_CreateOsiMethod = true;
    ASSERT_EQ(status, AE_OK);

    AcpiNsNode* node = nullptr;
    EXPECT_EQ(AcpiNsGetNode(nullptr, "\\_OSI", ACPI_NS_NO_UPSEARCH, &node), AE_NOT_FOUND);
    // The other predefined objects must still be there, so the missing _OSI is not the result of
    // an initialization that stopped early.
    EXPECT_EQ(AcpiNsGetNode(nullptr, "\\_GL_", ACPI_NS_NO_UPSEARCH, &node), AE_OK);
}

// \_SB_.PCI0.LPCB.EC0_, a method and an integer beside them, and one at the root.
class SearchTree : public NamespaceTest {
protected:
    // The base class must run first, since it creates the root and _SB_ that the nodes hang from.
    // AddNode appends, so the order of the calls is the order of the siblings: LPCB, MTH0, VAL_
    // under PCI0. LoadPassesCreateMissingNames also relies on PCI0 being the last child of _SB_.
    void SetUp() override
    {
        NamespaceTest::SetUp();
        ASSERT_EQ(AcpiNsGetNode(nullptr, "\\_SB_", 0, &system_bus_), AE_OK);
        pci_ = AddNode(system_bus_, "PCI0", ACPI_TYPE_DEVICE);
        lpc_ = AddNode(pci_, "LPCB", ACPI_TYPE_DEVICE);
        ec_ = AddNode(lpc_, "EC0_", ACPI_TYPE_DEVICE);
        method_ = AddNode(pci_, "MTH0", ACPI_TYPE_METHOD);
        pci_value_ = AddNode(pci_, "VAL_", ACPI_TYPE_INTEGER);
        root_value_ = AddNode(Root(), "FOO_", ACPI_TYPE_INTEGER);
    }

public:
    // Public because the test tables form pointers to these members through SearchTree, which C++
    // does not allow for protected members from the derived test classes. The nodes belong to the
    // namespace, so the fixture does not free them.
    AcpiNsNode* system_bus_ = nullptr;
    AcpiNsNode* pci_ = nullptr;
    AcpiNsNode* lpc_ = nullptr;
    AcpiNsNode* ec_ = nullptr;
    AcpiNsNode* method_ = nullptr;
    AcpiNsNode* pci_value_ = nullptr;
    AcpiNsNode* root_value_ = nullptr;
};

TEST_F(SearchTree, SearchRulesOfSingleSegmentsAndPaths)
{
    struct Case {
        AcpiNsNode* SearchTree::*scope;
        const char* path;
        uint32_t flags;
        AcpiStatus status;
        AcpiNsNode* SearchTree::*found;  // null member: no node
    };
    // Short names are padded with underscores on the way in, so "FOO" matches FOO_. A caret goes
    // one parent up from the scope: "^^VAL" from EC0_ passes LPCB and reaches PCI0, where VAL_ is.
    // "^FOO" stops at LPCB and fails, although the root has a FOO_.
    const Case cases[] = {
        // In the current scope.
        {&SearchTree::pci_, "LPCB", ACPI_NS_SEARCH_PARENT, AE_OK, &SearchTree::lpc_},
        // In an enclosing scope, only when asked.
        {&SearchTree::ec_, "FOO", ACPI_NS_SEARCH_PARENT, AE_OK, &SearchTree::root_value_},
        {&SearchTree::ec_, "VAL", ACPI_NS_SEARCH_PARENT, AE_OK, &SearchTree::pci_value_},
        {&SearchTree::ec_, "FOO", ACPI_NS_NO_UPSEARCH, AE_NOT_FOUND, nullptr},
        // Two segments, carets and the root prefix are never searched upward.
        {&SearchTree::ec_, "PCI0.LPCB", ACPI_NS_SEARCH_PARENT, AE_NOT_FOUND, nullptr},
        {&SearchTree::ec_, "^FOO", ACPI_NS_SEARCH_PARENT, AE_NOT_FOUND, nullptr},
        {&SearchTree::ec_, "\\_SB.PCI0.LPCB.EC0", ACPI_NS_SEARCH_PARENT, AE_OK, &SearchTree::ec_},
        {&SearchTree::ec_, "^^VAL", ACPI_NS_NO_UPSEARCH, AE_OK, &SearchTree::pci_value_},
        {&SearchTree::pci_, "^^FOO", ACPI_NS_NO_UPSEARCH, AE_OK, &SearchTree::root_value_},
        {&SearchTree::pci_, "LPCB.EC0", ACPI_NS_NO_UPSEARCH, AE_OK, &SearchTree::ec_},
        // A scope whose type opens none resolves in its container, unless it is to be the scope itself.
        {&SearchTree::pci_value_, "LPCB", ACPI_NS_NO_UPSEARCH, AE_OK, &SearchTree::lpc_},
        {&SearchTree::pci_value_, "LPCB", ACPI_NS_PREFIX_IS_SCOPE, AE_NOT_FOUND, nullptr},
        // Prefixes alone name the node they reach.
        {&SearchTree::ec_, "^", ACPI_NS_NO_UPSEARCH, AE_OK, &SearchTree::lpc_},
        {&SearchTree::ec_, "\\", ACPI_NS_NO_UPSEARCH, AE_OK, nullptr},
    };
    for (const Case& c : cases) {
        // Starts from a value that is not null, so the null check after a failed lookup proves
        // that the lookup cleared the result.
        AcpiNsNode* node = reinterpret_cast<AcpiNsNode*>(1);
        // Execute mode creates nothing, so no row changes the tree for the next one. ACPI_TYPE_ANY
        // keeps type warnings out of the way.
        EXPECT_EQ(Lookup(this->*c.scope, c.path, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, c.flags, &node), c.status)
            << c.path << " from " << PathOf(this->*c.scope);
        if (c.found) {
            EXPECT_EQ(node, this->*c.found) << c.path;
        } else if (c.status == AE_OK) {
            // Success without a member is the row for the root prefix alone; the root is no field
            // of SearchTree.
            EXPECT_EQ(node, Root()) << c.path;
        } else {
            EXPECT_EQ(node, nullptr) << c.path;
        }
    }

    // A null name string and a multi-name prefix counting zero segments both end where they start.
    AcpiNsNode* node = nullptr;
    // The scope is EC0_, yet the result is the root: a null name does not stay in the given scope.
    EXPECT_EQ(AcpiNsLookupFromNode(ec_, nullptr, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, nullptr, &node), AE_OK);
    EXPECT_EQ(node, Root());
    // The bytes are the root prefix, the multi-name prefix 0x2F and a count of 0. With no segment
    // to follow, the root reached by the prefix is the result. The string is passed directly
    // because it is already in internal form.
    EXPECT_EQ(AcpiNsLookupFromNode(ec_, "\\\x2F\x00", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, nullptr, &node), AE_OK);
    EXPECT_EQ(node, Root());
}

TEST_F(SearchTree, PrefixesAfterTheLeadingOnesAreMalformed)
{
    // The parser accepts any mix of leading prefixes; the lookup must not
    // read the rest as a segment (each name is allocated to its exact size).
    for (const std::string& name : {std::string("\\\\", 3), std::string("^\\", 3), std::string("\\^", 3)}) {
        // The length of 3 takes in the terminator, so the block holds two prefixes and a zero.
        // Reading a four-character segment after the first prefix would run past its end.
        std::vector<char> bytes(name.begin(), name.end());
        AcpiNsNode* node = reinterpret_cast<AcpiNsNode*>(1);
        EXPECT_EQ(AcpiNsLookupFromNode(ec_, bytes.data(), ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, nullptr, &node),
                  AE_AML_BAD_NAME)
            << name;
        EXPECT_NE(capture_.Take().find("Malformed name"), std::string::npos) << name;
    }
}

TEST_F(SearchTree, TooManyParentPrefixes)
{
    AcpiNsNode* node = nullptr;
    // The first caret goes from _SB_ to the root, and the second has no parent left to go to. The
    // message shows FOO_ because it is made from the padded internal name.
    EXPECT_EQ(Lookup(system_bus_, "^^FOO", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_NOT_FOUND);
    EXPECT_EQ(node, nullptr);
    EXPECT_NE(capture_.Take().find("ACPI Error: ^^FOO_: Path has too many parent prefixes (^)"), std::string::npos);
}

TEST_F(SearchTree, LoadPassesCreateMissingNames)
{
    // Pass 1 creates in the current scope although an enclosing scope has the name.
    AcpiNsNode* created = nullptr;
    // The root's FOO_ is in reach and ACPI_NS_SEARCH_PARENT is set, yet pass 1 must not return it:
    // a table that declares a name declares it in its own scope.
    ASSERT_EQ(Lookup(ec_, "FOO", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, ACPI_NS_SEARCH_PARENT, &created), AE_OK);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created, root_value_);
    EXPECT_EQ(created->parent, ec_);
    EXPECT_EQ(created->type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(PathOf(created), "\\_SB_.PCI0.LPCB.EC0_.FOO_");

    // Pass 2 searches upward first and finds the closest one.
    AcpiNsNode* found = nullptr;
    // The FOO_ made above lies under EC0_, below this scope, so it is out of reach. The search
    // goes up through LPCB, PCI0 and _SB_ to the one at the root.
    ASSERT_EQ(Lookup(lpc_, "FOO", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS2, ACPI_NS_SEARCH_PARENT, &found), AE_OK);
    EXPECT_EQ(found, root_value_);

    // Missing scopes on the way are created untyped, new ones go last among their siblings.
    AcpiNsNode* deep = nullptr;
    ASSERT_EQ(Lookup(nullptr, "\\_SB.NEW1.NEW2", ACPI_TYPE_DEVICE, ACPI_IMODE_LOAD_PASS1, 0, &deep), AE_OK);
    EXPECT_EQ(deep->type, ACPI_TYPE_DEVICE);
    EXPECT_EQ(deep->parent->type, ACPI_TYPE_ANY);
    EXPECT_EQ(deep->parent->peer, nullptr);
    // PCI0 was the last child of _SB_, so NEW1 must become its peer.
    EXPECT_EQ(pci_->peer, deep->parent);

    // Execute mode never creates.
    AcpiNsNode* missing = reinterpret_cast<AcpiNsNode*>(1);
    EXPECT_EQ(Lookup(pci_, "NONE", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &missing), AE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    // A bad character is entered repaired, with the warning.
    AcpiNsNode* repaired = nullptr;
    // The letter is raised to upper case, the exclamation mark becomes an asterisk and an
    // underscore fills the fourth place. The number in the warning is the name before the repair,
    // lowest byte first: 0x41 A, 0x21 !, 0x43 C, 0x5F _.
    ASSERT_EQ(Lookup(pci_, "a!C", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, 0, &repaired), AE_OK);
    EXPECT_EQ(std::string(repaired->name.ascii, 4), "A*C_");
    EXPECT_NE(capture_.Take().find("Invalid character(s) in name (0x5F432141), repaired: [A*C_]"),
              std::string::npos);
}

TEST_F(SearchTree, Flags)
{
    AcpiNsNode* node = nullptr;

    // Error if found still hands back the node.
    EXPECT_EQ(Lookup(pci_, "LPCB", ACPI_TYPE_DEVICE, ACPI_IMODE_LOAD_PASS1, ACPI_NS_ERROR_IF_FOUND, &node),
              AE_ALREADY_EXISTS);
    EXPECT_EQ(node, lpc_);
    // ...but only for the last segment.
    EXPECT_EQ(Lookup(pci_, "LPCB.EC0", ACPI_TYPE_ANY, ACPI_IMODE_LOAD_PASS1, 0, &node), AE_OK);
    EXPECT_EQ(node, ec_);

    // Temporary marks what the lookup creates.
    ASSERT_EQ(Lookup(pci_, "TMP0", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, ACPI_NS_TEMPORARY, &node), AE_OK);
    EXPECT_TRUE(node->flags & ANOBJ_TEMPORARY);
    ASSERT_EQ(Lookup(pci_, "TMP1", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, 0, &node), AE_OK);
    EXPECT_FALSE(node->flags & ANOBJ_TEMPORARY);

    // Prefix must exist: the scopes on the way are not created.
    EXPECT_EQ(Lookup(nullptr, "\\_SB.NOPE.NEW", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, ACPI_NS_PREFIX_MUST_EXIST,
                     &node),
              AE_NOT_FOUND);
    // The message gives the first segment that is missing, not the whole path.
    EXPECT_NE(capture_.Take().find("Firmware Error (ACPI): Object does not exist: NOPE\n"), std::string::npos);
    // Looks again in execute mode to prove that the failed lookup left no NOPE behind.
    EXPECT_EQ(Lookup(nullptr, "\\_SB.NOPE", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_NOT_FOUND);
    // The flag concerns the scopes on the way; the last segment is still created once PCI0 is
    // found.
    ASSERT_EQ(Lookup(nullptr, "\\_SB.PCI0.NEW", ACPI_TYPE_INTEGER, ACPI_IMODE_LOAD_PASS1, ACPI_NS_PREFIX_MUST_EXIST,
                     &node),
              AE_OK);
    EXPECT_EQ(node->parent, pci_);
}

TEST_F(SearchTree, OverrideTakesTheNodeOver)
{
    AcpiNsNode* field = AddNode(pci_, "FLD0", ACPI_TYPE_LOCAL_REGION_FIELD, 3);
    AddNode(field, "LEAF", ACPI_TYPE_INTEGER);
    // The node holds its own reference after the attach, so dropping this one leaves the node as
    // the sole holder. An override that forgot to release the object would then show up in the
    // leak check.
    AcpiOperandObject* value = AcpiUtCreateIntegerObject(5);
    ASSERT_EQ(AcpiNsAttachObject(field, value, ACPI_TYPE_INTEGER), AE_OK);
    AcpiUtRemoveReference(value);

    AcpiNsNode* node = nullptr;
    // With both flags given, override wins: the call succeeds instead of returning
    // AE_ALREADY_EXISTS.
    ASSERT_EQ(Lookup(pci_, "FLD0", ACPI_TYPE_LOCAL_REGION_FIELD, ACPI_IMODE_LOAD_PASS1,
                     ACPI_NS_OVERRIDE_IF_FOUND | ACPI_NS_ERROR_IF_FOUND, &node),
              AE_OK);
    // The node itself stays at its address, so pointers to it remain good, while its child, its
    // object and its owner 3 are gone.
    EXPECT_EQ(node, field);
    EXPECT_EQ(field->child, nullptr);
    EXPECT_EQ(field->object, nullptr);
    // The lookup asked for a region field, but the node has the type its value was attached with.
    EXPECT_EQ(field->type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(field->owner_id, 0);
}

TEST_F(SearchTree, AliasesLeadToTheirTargets)
{
    AcpiNsNode* alias = AddNode(Root(), "ALI_", ACPI_TYPE_LOCAL_ALIAS);
    // What is attached to an alias is the target node itself, not an operand object.
    ASSERT_EQ(AcpiNsAttachObject(alias, pci_, ACPI_TYPE_LOCAL_ALIAS), AE_OK);
    AcpiNsNode* method_alias = AddNode(Root(), "MAL_", ACPI_TYPE_LOCAL_METHOD_ALIAS);
    ASSERT_EQ(AcpiNsAttachObject(method_alias, method_, ACPI_TYPE_LOCAL_METHOD_ALIAS), AE_OK);
    // An alias with nothing attached, for the lookup at the end that has to pass through it.
    AddNode(Root(), "DANG", ACPI_TYPE_LOCAL_ALIAS);

    AcpiNsNode* node = nullptr;
    // The alias is followed in the middle of a path: ALI_ leads to PCI0, and LPCB is then looked
    // for there.
    ASSERT_EQ(Lookup(nullptr, "\\ALI.LPCB.EC0", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_OK);
    EXPECT_EQ(node, ec_);
    // As the last segment too, the target is returned and not the alias node, here after an upward
    // search from EC0_ to the root.
    ASSERT_EQ(Lookup(ec_, "MAL", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, ACPI_NS_SEARCH_PARENT, &node), AE_OK);
    EXPECT_EQ(node, method_);
    EXPECT_EQ(Lookup(nullptr, "\\DANG.LPCB", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_NOT_EXIST);
}

TEST_F(SearchTree, TypeMismatchWarnsAndSucceeds)
{
    AcpiNsNode* node = nullptr;
    // The mismatch is reported but not refused, so the caller gets a node of another type than it
    // asked for.
    ASSERT_EQ(Lookup(system_bus_, "PCI0", ACPI_TYPE_INTEGER, ACPI_IMODE_EXECUTE, 0, &node), AE_OK);
    EXPECT_EQ(node, pci_);
    EXPECT_NE(capture_.Take().find("ACPI Warning: NsLookup: Type mismatch on PCI0 (Device), searching for (Integer)"),
              std::string::npos);
    // Scope and untyped searches never warn.
    ASSERT_EQ(Lookup(system_bus_, "PCI0", ACPI_TYPE_LOCAL_SCOPE, ACPI_IMODE_EXECUTE, 0, &node), AE_OK);
    ASSERT_EQ(Lookup(system_bus_, "PCI0", ACPI_TYPE_DEVICE, ACPI_IMODE_EXECUTE, 0, &node), AE_OK);
    // The warning from the first lookup was taken out above, so what is searched here comes from
    // the last two calls alone.
    EXPECT_EQ(capture_.Take().find("Type mismatch"), std::string::npos);
}

TEST_F(SearchTree, RefusedScopesAndMissingNamespace)
{
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    AcpiNsNode* node = nullptr;
    // The object is told from a node by its descriptor type, and the message names what it found.
    EXPECT_EQ(AcpiNsLookupFromNode(reinterpret_cast<AcpiNsNode*>(integer), "FOO_", ACPI_TYPE_ANY,
                                   ACPI_IMODE_EXECUTE, 0, nullptr, &node),
              AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("is not a namespace node [Operand Object]"), std::string::npos);
    AcpiUtRemoveReference(integer);
    EXPECT_EQ(AcpiNsLookupFromNode(nullptr, "FOO_", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, nullptr, nullptr),
              AE_BAD_PARAMETER);
    // The node and the result pointer are valid here; the zero name is what gets refused.
    EXPECT_EQ(AcpiNsSearchAndEnter(0, nullptr, pci_, ACPI_IMODE_EXECUTE, 0, 0, &node), AE_BAD_PARAMETER);
    EXPECT_NE(capture_.Take().find("Null parameter: Node"), std::string::npos);

    // This has to come last, since the tree's node pointers must not be used once the namespace is
    // gone. TearDown still runs AcpiTerminate afterwards and expects it to succeed.
    AcpiNsTerminate();
    EXPECT_EQ(AcpiNsLookupFromNode(nullptr, "FOO_", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, nullptr, &node),
              AE_NO_NAMESPACE);
    AcpiHandle handle = nullptr;
    EXPECT_EQ(AcpiGetHandle(nullptr, "\\", &handle), AE_NO_NAMESPACE);
}

TEST_F(SearchTree, FailureMessagesNameTheFullPath)
{
    struct Case {
        AcpiStatus status;
        const char* text;
    };
    // The status picks the wording: not found and already exists are blamed on the firmware, other
    // failures such as AE_NO_MEMORY are reported as an ACPI error. The texts stop at the bracket
    // because the part before the source location is not compared.
    const Case cases[] = {
        {AE_NOT_FOUND, "Firmware Error (ACPI): Could not resolve symbol [\\_SB.PCI0.XYZ], AE_NOT_FOUND ("},
        {AE_ALREADY_EXISTS,
         "Firmware Error (ACPI): Failure creating named object [\\_SB.PCI0.XYZ], AE_ALREADY_EXISTS ("},
        {AE_NO_MEMORY, "ACPI Error: Failure resolving symbol [\\_SB.PCI0.XYZ], AE_NO_MEMORY ("},
    };
    const std::string internal = Internal("\\_SB.PCI0.XYZ");
    // Drops whatever was printed so far, because the loop expects the message at position 0.
    capture_.Take();
    for (const Case& c : cases) {
        AcpiUtPrefixedNamespaceError("dswload", 42, nullptr, internal.c_str(), c.status);
        const std::string text = capture_.Take();
        EXPECT_EQ(text.find(c.text), 0u) << text;
        EXPECT_NE(text.find("/dswload-42)\n"), std::string::npos) << text;
    }

    // A relative name is joined to the scope's path, trailing underscores dropped from both.
    struct Prefixed {
        AcpiNsNode* SearchTree::*scope;
        const char* name;
        const char* text;
    };
    // The underscore inside "AB_C" goes as well, giving ABC, while a leading one stays, as in _SB
    // and _TZ. Names that start with a caret or the root prefix are not joined to the scope, and
    // without a scope the name stands alone.
    const Prefixed prefixed[] = {
        {&SearchTree::lpc_, "AB_C.X", "\\_SB.PCI0.LPCB.ABC.X"},
        {&SearchTree::lpc_, "^X", "^X"},
        {&SearchTree::lpc_, "\\_TZ.X", "\\_TZ.X"},
        {nullptr, "X", "X"},
    };
    for (const Prefixed& p : prefixed) {
        const std::string name = Internal(p.name);
        char* text = AcpiNsBuildPrefixedPathnameFromNode(p.scope ? this->*p.scope : nullptr, name.c_str());
        ASSERT_NE(text, nullptr) << p.name;
        EXPECT_STREQ(text, p.text);
        // The built path is the caller's to free; a missed one is caught by the leak check.
        AcpiUtFreeAndTrack(text, ACPI_NAMESPACE, "test", 0);
    }
    // The root's path is the prefix itself, so no dot goes between it and the first segment.
    char* from_root = AcpiNsBuildPrefixedPathnameFromNode(Root(), Internal("FOO").c_str());
    EXPECT_STREQ(from_root, "\\FOO");
    AcpiUtFreeAndTrack(from_root, ACPI_NAMESPACE, "test", 0);
}

TEST_F(SearchTree, PublicHandleLookup)
{
    AcpiHandle handle = nullptr;
    EXPECT_EQ(AcpiGetHandle(nullptr, "\\_SB.PCI0", &handle), AE_OK);
    EXPECT_EQ(handle, pci_);
    EXPECT_EQ(AcpiGetHandle(pci_, "LPCB.EC0", &handle), AE_OK);
    EXPECT_EQ(handle, ec_);
    // ACPI_ROOT_OBJECT is accepted as a parent in place of a real node handle.
    EXPECT_EQ(AcpiGetHandle(ACPI_ROOT_OBJECT, "FOO", &handle), AE_OK);
    EXPECT_EQ(handle, root_value_);
    EXPECT_EQ(AcpiGetHandle(nullptr, "\\", &handle), AE_OK);
    EXPECT_EQ(handle, Root());

    // No search of enclosing scopes, a relative path needs a parent, bad arguments.
    EXPECT_EQ(AcpiGetHandle(ec_, "FOO", &handle), AE_NOT_FOUND);
    EXPECT_EQ(AcpiGetHandle(nullptr, "_SB.PCI0", &handle), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetHandle(nullptr, nullptr, &handle), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiGetHandle(nullptr, "\\_SB", nullptr), AE_BAD_PARAMETER);
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(1);
    // A handle that is not a namespace node is refused as a bad argument, unlike the internal
    // lookup, which returns AE_AML_INTERNAL for it.
    EXPECT_EQ(AcpiGetHandle(integer, "FOO", &handle), AE_BAD_PARAMETER);
    AcpiUtRemoveReference(integer);
}

// A distinct valid name per index: a letter for each 4096, then three hex digits.
std::string SiblingName(uint32_t index)
{
    const char* digits = "0123456789ABCDEF";
    // The leading letter is needed because a name segment may not start with a digit. Index 99 is
    // 0x063 and gives "A063"; 998 is 0x3E6 and gives "A3E6". Past 26 * 4096 = 106496 names the
    // letters run out, so the index must stay below that.
    std::string name(1, static_cast<char>('A' + index / 4096));
    name += digits[(index >> 8) & 0xF];
    name += digits[(index >> 4) & 0xF];
    name += digits[index & 0xF];
    return name;
}

TEST_F(SearchTree, HundredThousandNodes)
{
    // 100 devices of 999 integers each under one scope.
    AcpiNsNode* scope = AddNode(Root(), "WIDE", ACPI_TYPE_DEVICE);
    AcpiNsNode* last = nullptr;
    // 100 * (1 + 999) makes 100000 nodes below WIDE. Child names repeat from device to device,
    // which is fine because a name has to be unique just among its siblings.
    for (uint32_t device = 0; device < 100; device++) {
        AcpiNsNode* parent = AddNode(scope, SiblingName(device).c_str(), ACPI_TYPE_DEVICE);
        ASSERT_NE(parent, nullptr);
        for (uint32_t child = 0; child < 999; child++) {
            last = AddNode(parent, SiblingName(child).c_str(), ACPI_TYPE_INTEGER);
            ASSERT_NE(last, nullptr);
        }
    }
    AcpiNsNode* node = nullptr;
    // Device 99 is A063 and child 998 is A3E6, the last node added, so both sibling lists are
    // walked to their ends.
    ASSERT_EQ(Lookup(nullptr, "\\WIDE.A063.A3E6", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_OK);
    EXPECT_EQ(node, last);
    // A3E7 would be child 999, one past the last.
    EXPECT_EQ(Lookup(nullptr, "\\WIDE.A063.A3E7", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, 0, &node), AE_NOT_FOUND);
    // A single segment from deep inside is found at the root through every enclosing scope.
    ASSERT_EQ(Lookup(last, "FOO", ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE, ACPI_NS_SEARCH_PARENT, &node), AE_OK);
    EXPECT_EQ(node, root_value_);
}

class InstallMethod : public NamespaceTest {
protected:
    // The shape of the host's built-in method table: \_TI_._T97, one argument, serialized.
    static zgtest::aml::Aml MethodTable(const char* path = "\\_TI_._T97", uint8_t arguments = 1,
                                        bool serialized = true, uint8_t sync_level = 0)
    {
        using namespace zgtest::aml;
        // CreatesThenReplaces builds these same three terms again and compares them byte by byte
        // with the installed body, so change both together.
        return Dsdt({Method(path, arguments, serialized, sync_level,
                            {Store(String("Example installed method"), Debug()), Store(Arg(0), Debug()),
                             Return(Zero())})});
    }

    AcpiNsNode* Node(const char* path)
    {
        // Stays null when the path is not found, which is also recorded as a test failure; callers
        // that read through the result must allow for it.
        AcpiNsNode* node = nullptr;
        EXPECT_EQ(AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node), AE_OK) << path;
        return node;
    }
};

TEST_F(InstallMethod, CreatesThenReplaces)
{
    const zgtest::aml::Aml table = MethodTable();
    ASSERT_EQ(AcpiInstallMethod(table.data()), AE_OK);

    AcpiNsNode* scope = Node("\\_TI_");
    ASSERT_NE(scope, nullptr);
    // The scope did not exist before, so it was created on the way to the method and has no type.
    EXPECT_EQ(scope->type, ACPI_TYPE_ANY);
    AcpiNsNode* node = Node("\\_TI_._T97");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, ACPI_TYPE_METHOD);
    // Marks the method's AML as a heap block that has to be freed with it.
    EXPECT_TRUE(node->flags & ANOBJ_ALLOCATED_BUFFER);

    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->method.param_count, 1);
    EXPECT_EQ(method->method.info_flags, ACPI_METHOD_SERIALIZED);
    EXPECT_EQ(method->method.sync_level, 0);
    // The body is a private copy of everything behind the flags byte.
    using namespace zgtest::aml;
    const Aml body = Seq({Store(String("Example installed method"), Debug()), Store(Arg(0), Debug()), Return(Zero())});
    // Asserted first so that the comparison below stays inside both buffers.
    ASSERT_EQ(method->method.aml_length, body.size());
    EXPECT_EQ(std::memcmp(method->method.aml_start, body.data(), body.size()), 0);
    // The copy must lie outside the table, so that the caller can release the table after the
    // call.
    EXPECT_TRUE(method->method.aml_start < table.data() || method->method.aml_start >= table.data() + table.size());

    // Again: the same node gets a fresh method; the old copy goes (the leak check sees it).
    ASSERT_EQ(AcpiInstallMethod(table.data()), AE_OK);
    EXPECT_EQ(Node("\\_TI_._T97"), node);
    EXPECT_NE(AcpiNsGetAttachedObject(node), nullptr);
    // The method must still be the single child of its scope; a replacement entered as a second
    // node would show up as a peer.
    EXPECT_EQ(scope->child, node);
    EXPECT_EQ(node->peer, nullptr);
}

TEST_F(InstallMethod, MethodFlags)
{
    // In AML one flags byte holds all three values: 3 arguments, 8 for serialized and level 5 in
    // the upper half make 0x5B. The checks below see it taken apart again, with info_flags keeping
    // just the serialized bit.
    const zgtest::aml::Aml table = MethodTable("\\_SB_.MTHX", 3, true, 5);
    ASSERT_EQ(AcpiInstallMethod(table.data()), AE_OK);
    auto* method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(Node("\\_SB_.MTHX")));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->method.param_count, 3);
    EXPECT_EQ(method->method.info_flags, ACPI_METHOD_SERIALIZED);
    EXPECT_EQ(method->method.sync_level, 5);

    const zgtest::aml::Aml plain = MethodTable("\\_SB_.MTHY", 0, false, 0);
    ASSERT_EQ(AcpiInstallMethod(plain.data()), AE_OK);
    method = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(Node("\\_SB_.MTHY")));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->method.param_count, 0);
    EXPECT_EQ(method->method.info_flags, 0);
}

TEST_F(InstallMethod, RefusedImages)
{
    using namespace zgtest::aml;
    EXPECT_EQ(AcpiInstallMethod(nullptr), AE_BAD_PARAMETER);
    // The content would be acceptable; it is the signature that is refused, and with a different
    // status from the bad contents below.
    const Aml apic = DefinitionBlock("APIC", {Method("\\MTH0", 0, false, 0, {})});
    EXPECT_EQ(AcpiInstallMethod(apic.data()), AE_BAD_HEADER);
    const Aml name_first = Dsdt({Name("\\NAM0", Integer(1))});
    EXPECT_EQ(AcpiInstallMethod(name_first.data()), AE_BAD_PARAMETER);
    // The method has to be the first object in the table: one that comes second is not searched
    // for. An SSDT signature passes the header check, so the refusal is again about the contents.
    const Aml ssdt_name_first = Ssdt({Name("\\NAM0", Integer(1)), Method("\\MTH0", 0, false, 0, {})});
    EXPECT_EQ(AcpiInstallMethod(ssdt_name_first.data()), AE_BAD_PARAMETER);

    // A method that claims more bytes than the table holds.
    const Aml overlong = Dsdt({Method("\\MTH0", 0, false, 0, {Return(Zero())}, PkgLength{0, 40})});
    EXPECT_EQ(AcpiInstallMethod(overlong.data()), AE_BAD_PARAMETER);
    // A table header that ends right after the opcode.
    Aml cut = MethodTable();
    // The standard table header takes 36 bytes, and one more for the method opcode makes 37. The
    // length field sits at offset 4; only that is changed, so the rest of the method is still in
    // memory and the check must go by the stated length.
    const uint32_t short_length = 37;
    std::memcpy(&cut[4], &short_length, sizeof(short_length));
    EXPECT_EQ(AcpiInstallMethod(cut.data()), AE_BAD_PARAMETER);

    // An existing object of another type is not replaced.
    AddNode(Root(), "NAM0", ACPI_TYPE_INTEGER);
    const Aml clash = MethodTable("\\NAM0");
    EXPECT_EQ(AcpiInstallMethod(clash.data()), AE_TYPE);
    EXPECT_EQ(Node("\\NAM0")->type, ACPI_TYPE_INTEGER);
    // The refused install must leave the node as it was, with no method object attached; a body
    // copied before the refusal has to be freed again.
    EXPECT_EQ(Node("\\NAM0")->object, nullptr);
}

}  // namespace
