/*
 * Checks string and dialog lookups in a module's resources, and the dialog object built from a
 * template. The tests share constant tables: a HostModule points at kResources, which points at
 * the strings and templates, so no test changes what another sees. Dialogs are built straight from
 * a template and keep their own control state, such as list items and selection. Messages go
 * through send to whatever procedure was set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/ui.h"

namespace {

const StringEntry kStrings[] = {{1, "Varnex's Noise Map"}, {4, "Parameters"}, {7, ""}};
const DialogTemplate kDialogs[] = {
    {101, 217, 258, {
        {-1, ControlKind::Group, "General", 4, 2, 209, 60},
        {-1, ControlKind::Static, "Size:", 10, 14, 30, 8},
        {1050, ControlKind::Edit, "", 40, 13, 30, 10},
        {1049, ControlKind::Spinner, "", 71, 13, 7, 10},
        {1003, ControlKind::DropDown, "", 40, 30, 80, 60},
        {1640, ControlKind::CheckBox, "Map 1 on", 10, 46, 50, 10},
    }},
    {104, 217, 150, {{1008, ControlKind::Custom, "", 4, 14, 206, 130}}},
};
// The counts must follow the two arrays above, since the tables are passed as bare pointers: 3
// strings and 2 dialogs.
const ModuleResources kResources = {kStrings, 3, kDialogs, 2};

TEST(LoadString, CopiesTheEntryOfTheTable) {
    HostModule module{"test", nullptr, &kResources};
    char buf[64];
    // The result is the number of characters without the terminator: "Parameters" gives 10.
    EXPECT_EQ(LoadString(&module, 4, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, "Parameters");
    EXPECT_EQ(LoadString(&module, 1, buf, sizeof buf), 18);
    EXPECT_STREQ(buf, "Varnex's Noise Map");
}

TEST(LoadString, TruncatesToTheBuffer) {
    HostModule module{"test", nullptr, &kResources};
    char buf[5];
    // Five bytes hold four characters and the terminator, so the result is the length copied, not
    // the 18 of the full text.
    EXPECT_EQ(LoadString(&module, 1, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "Varn");
    // Filled with a non-zero character so that the check below proves the terminator was written
    // even with no room for text.
    char one[1] = {'x'};
    EXPECT_EQ(LoadString(&module, 1, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(LoadString, MissingEntryOrModuleGivesNothing) {
    HostModule module{"test", nullptr, &kResources};
    HostModule bare{"bare", nullptr, nullptr};
    char buf[16] = "old";
    EXPECT_EQ(LoadString(&module, 2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadString(&module, 7, buf, sizeof buf), 0);
    EXPECT_EQ(LoadString(&bare, 4, buf, sizeof buf), 0);
    EXPECT_EQ(LoadString(nullptr, 4, buf, sizeof buf), 0);
    // Entry 4 exists, so the null buffer alone accounts for the 0.
    EXPECT_EQ(LoadString(&module, 4, nullptr, 16), 0);
}

TEST(FindDialogTemplate, ByNumber) {
    HostModule module{"test", nullptr, &kResources};
    // Comparing addresses shows that the result points into the table and is not a copy.
    EXPECT_EQ(FindDialogTemplate(&module, 104), &kDialogs[1]);
    EXPECT_EQ(FindDialogTemplate(&module, 101), &kDialogs[0]);
    EXPECT_EQ(FindDialogTemplate(&module, 102), nullptr);
    EXPECT_EQ(FindDialogTemplate(nullptr, 101), nullptr);
}

TEST(HostDialog, HoldsTheTemplatesControlsById) {
    HostDialog dlg(&kDialogs[0]);
    EXPECT_EQ(dlg.templateId(), 101);
    // The count includes the two controls numbered -1, which are held although item(-1) does not
    // find them.
    ASSERT_EQ(dlg.controls().size(), 6u);
    DialogControl* spin = dlg.item(1049);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->kind, ControlKind::Spinner);
    EXPECT_EQ(spin->x, 71);
    EXPECT_EQ(spin->w, 7);
    EXPECT_TRUE(spin->enabled);
    EXPECT_EQ(dlg.item(1640)->text, "Map 1 on");
    EXPECT_EQ(GetDlgItem(&dlg, 1003)->kind, ControlKind::DropDown);
    EXPECT_EQ(dlg.item(-1), nullptr);  // unnamed statics are not addressable
    EXPECT_EQ(dlg.item(9999), nullptr);
    EXPECT_EQ(GetDlgItem(nullptr, 1003), nullptr);

    HostDialog custom(&kDialogs[1]);
    EXPECT_EQ(custom.item(1008)->h, 130);
    HostDialog empty(nullptr);
    EXPECT_EQ(empty.templateId(), 0);
    EXPECT_TRUE(empty.controls().empty());
}

TEST(HostDialog, DropDownSelectionStaysInsideItsItems) {
    HostDialog dlg(&kDialogs[0]);
    DialogControl* list = dlg.item(1003);
    // The list is still empty, so even index 0 is out of range.
    list->select(0);
    EXPECT_EQ(list->selection, -1);
    list->addItem("Perlin 2D");
    list->addItem("Perlin 3D");
    list->select(1);
    EXPECT_EQ(list->selection, 1);
    // With two items the valid indexes are 0 and 1; an index past them drops the earlier selection
    // of 1 instead of keeping it.
    list->select(2);
    EXPECT_EQ(list->selection, -1);
    list->resetItems();
    EXPECT_TRUE(list->items.empty());
}

TEST(HostDialog, SendsMessagesToItsProcedure) {
    HostDialog dlg(&kDialogs[0]);
    EXPECT_EQ(dlg.send(WM_INITDIALOG), 0);  // no procedure yet

    struct Seen {
        HWND h;
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Seen> seen;
    // The procedure captures nothing and reaches the vector through the user pointer, so seen has
    // to outlive the calls to send.
    dlg.setProc([](HWND h, UINT msg, WPARAM w, LPARAM l, void* user) -> INT_PTR {
        static_cast<std::vector<Seen>*>(user)->push_back({h, msg, w, l});
        return 7;
    }, &seen);
    EXPECT_EQ(dlg.send(WM_COMMAND, MAKEWPARAM(1003, CBN_SELCHANGE), 5), 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].h, &dlg);
    EXPECT_EQ(seen[0].msg, WM_COMMAND);
    EXPECT_EQ(LOWORD(seen[0].w), 1003u);
    EXPECT_EQ(HIWORD(seen[0].w), CBN_SELCHANGE);
    EXPECT_EQ(seen[0].l, 5);
}

}  // namespace
