// The host side's loader of the shipped DLL: a second Load lets go of the module the first
// one took, and Unload forgets every export, so nothing calls into a freed module.
#include <gtest/gtest.h>

#include "harness/dist_dll.h"
#include "harness/temp_dir.h"

namespace {

TEST(WriterDll, ASecondLoadLetsGoOfTheFirstAndUnloadForgetsEveryExport)
{
    DistDll dll;
    ASSERT_NE(nullptr, dll.module());
    const HMODULE first = dll.module();
    ASSERT_EQ("", dll.Load(dll.path()));
    ASSERT_EQ(first, dll.module()) << "the same file maps to the same module";
    dll.Unload();
    EXPECT_FALSE(ModuleLoaded(first)) << "a reference of the first Load was kept";
    const void* exports[] = {
        reinterpret_cast<const void*>(dll.CancelDownload),    reinterpret_cast<const void*>(dll.Write),
        reinterpret_cast<const void*>(dll.WriteSysDiskOnly),  reinterpret_cast<const void*>(dll.WriteToRemovableDisk),
        reinterpret_cast<const void*>(dll.SelectDeviceDrive), reinterpret_cast<const void*>(dll.ListDevices),
        reinterpret_cast<const void*>(dll.SetHostOptions),    reinterpret_cast<const void*>(dll.GetJobReport),
        reinterpret_cast<const void*>(dll.WaitForJobEnd),     reinterpret_cast<const void*>(dll.ListDevicesAmong),
    };
    for (const void* fn : exports)
        EXPECT_EQ(nullptr, fn);
}

}  // namespace
