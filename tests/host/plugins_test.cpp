// Loading plug-in libraries: the test plug-ins built beside this program (a good one, one built
// for another host version, one without LibClassDesc) and folders of them.
#include "host/plugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/params.h"

namespace fs = std::filesystem;

namespace {

// The build has to define the macro as text that a std::string can be made from, since it supplies
// the folder of the test plug-ins.
const std::string pluginDir = VARNEX_TEST_PLUGIN_DIR;
// The tests look for this ID in the class directory to see whether the good plug-in's class is
// registered, so it has to equal the ID that class reports.
const Class_ID thingID(0x7E57, 0x1);

// Takes the bare name: "TestGood" becomes the plug-in folder followed by "/TestGood.dlt".
std::string plugin(const char* name) { return pluginDir + "/" + name + ".dlt"; }

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    // current_test_info() is null outside a running test, so a TempFolder has to be made inside a
    // test body. The test's name in the path keeps tests of one run apart.
    TempFolder() : path_(fs::temp_directory_path() / ("varnex_plugins_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // An aborted run can leave a folder of the same name, and fs::copy_file fails on a file
        // that already exists.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Plugins, GoodLibraryRegistersItsClassesUntilUnloaded) {
    // Preset text shows that a successful load empties the string instead of leaving it as it was.
    std::string error = "stale";
    std::unique_ptr<PluginLibrary> lib = LoadPlugin(plugin("TestGood"), error);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(lib->path(), plugin("TestGood"));
    EXPECT_EQ(lib->version(), VERSION_3DSMAX);
    // The description comes from the string table the library handed over at attach.
    EXPECT_EQ(lib->description(), "Varnex test plug-in");
    ASSERT_EQ(lib->numClasses(), 1);
    // With one class the valid range is just 0; one past the end and a negative index both answer
    // nullptr.
    EXPECT_EQ(lib->classDesc(1), nullptr);
    EXPECT_EQ(lib->classDesc(-1), nullptr);
    ClassDesc* cd = lib->classDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->HInstance(), lib->module());
    EXPECT_STREQ(cd->ClassName(), "TestThing");

    ClassDirectory& dir = ClassDirectory::instance();
    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, thingID), cd);
    EXPECT_EQ(dir.findByName("VarnexTestThing"), cd);
    EXPECT_EQ(dir.findByName("TestThing"), cd);

    // A second load of the same file would share the loaded code and its classes.
    std::string again;
    EXPECT_EQ(LoadPlugin(plugin("TestGood"), again), nullptr);
    EXPECT_NE(again.find("already loaded"), std::string::npos) << again;
    // The refused second load must not withdraw the registration made by the first.
    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, thingID), cd);

    auto* thing = static_cast<ReferenceTarget*>(CreateInstance(REF_TARGET_CLASS_ID, thingID));
    ASSERT_NE(thing, nullptr);
    auto* pb = static_cast<IParamBlock2*>(thing->GetReference(0));
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetFloat(0), 0.5f);
    // The object's code lives in the library, so it has to be deleted before lib.reset() unloads
    // it.
    thing->DeleteMe();

    lib.reset();
    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, thingID), nullptr);
    EXPECT_EQ(dir.findByName("VarnexTestThing"), nullptr);
}

TEST(Plugins, BrokenLibrariesAreRefusedWithAMessage) {
    struct Case {
        std::string path;
        std::vector<std::string> messageParts;
    };
    TempFolder tmp;
    const fs::path notALibrary = tmp.path() / "Text.dlt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load is tried.
    std::ofstream(notALibrary) << "not a library\n";
    const Case cases[] = {
        {plugin("TestBadVersion"), {"TestBadVersion.dlt", "0x2EE02000", "0x2EE02100"}},
        {plugin("TestNoEntry"), {"TestNoEntry.dlt", "lacks the entry point LibClassDesc"}},
        {pluginDir + "/Missing.dlt", {"Missing.dlt", "no such file"}},
        {notALibrary.string(), {"Text.dlt", "cannot be loaded"}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(LoadPlugin(c.path, error), nullptr) << c.path;
        for (const std::string& part : c.messageParts)
            EXPECT_NE(error.find(part), std::string::npos) << "'" << part << "' not in: " << error;
    }
    EXPECT_EQ(ClassDirectory::instance().find(REF_TARGET_CLASS_ID, thingID), nullptr);
}

TEST(Plugins, FolderLoadsEveryPluginFileInNameOrder) {
    TempFolder tmp;
    // The files are made in the order c, b, a, so the order of the errors below shows sorting by
    // name and not by creation.
    fs::copy_file(plugin("TestNoEntry"), tmp.path() / "c_noentry.dlt");
    fs::copy_file(plugin("TestGood"), tmp.path() / "b_good.DLT");
    fs::copy_file(plugin("TestBadVersion"), tmp.path() / "a_version.dlt");
    // The contents equal those of b_good.DLT, so the extension alone keeps this file out.
    fs::copy_file(plugin("TestGood"), tmp.path() / "d_good.so");  // not a plug-in file
    fs::create_directory(tmp.path() / "e_folder.dlt");

    std::vector<std::string> errors;
    // Declared after tmp and so destroyed before it: the libraries are released before their files
    // are removed, even when an assertion ends the test early.
    auto libs = LoadPluginFolder(tmp.path().string(), errors);
    // Of five entries one loads and two fail with a message; d_good.so and the folder e_folder.dlt
    // leave neither a library nor an error.
    ASSERT_EQ(libs.size(), 1u);
    EXPECT_EQ(fs::path(libs[0]->path()).filename(), "b_good.DLT");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("a_version.dlt"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("c_noentry.dlt"), std::string::npos) << errors[1];
    EXPECT_NE(ClassDirectory::instance().find(REF_TARGET_CLASS_ID, thingID), nullptr);

    libs.clear();
    EXPECT_EQ(ClassDirectory::instance().find(REF_TARGET_CLASS_ID, thingID), nullptr);

    errors.clear();
    // A missing folder is reported through errors, with an empty result.
    EXPECT_TRUE(LoadPluginFolder((tmp.path() / "nowhere").string(), errors).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nowhere"), std::string::npos);
}

}  // namespace
