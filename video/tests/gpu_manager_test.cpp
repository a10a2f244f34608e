/*
 * Tests the reference-counted loading of GPU devices against a fake of the imaging library. The
 * fixture installs the fake in the process-wide GPU manager and puts the former backend back at
 * the end, so a device manager reaches the fake without being handed it. EnumerateDevices has to
 * come before the loads, because it fills the device lists they depend on. Loads and releases then
 * work on a slot for each type and index, and the fake's counters show which of them reached the
 * library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "video/GPUManager.h"
#include "video/YGPUManager.h"

namespace {

// Devices of the imaging library as a test wants them, with a record of the calls made.
class FakeDevices : public GpuDeviceBackend {
  public:
    struct Device {
        std::string name;
        int value1 = 0;
        int value2 = 0;
        // DeviceInfo then fails, yet DeviceCount still counts the device and Load still finds it.
        bool infoFails = false;
    };

    std::map<GPU_DEVICE_TYPE, std::vector<Device>> devices;
    std::vector<std::pair<GPU_DEVICE_TYPE, int>> loads;  // (type, index) of every LoadDevice
    int unloads = 0;
    // Goes up with every call into the backend, so an unchanged value proves that no call was
    // made.
    int libraryCalls = 0;
    int unInitializations = 0;
    std::uint32_t nextHandle = 100;

    int DeviceCount(GPU_DEVICE_TYPE type) override {
        ++libraryCalls;
        return static_cast<int>(devices[type].size());
    }
    bool DeviceInfo(GPU_DEVICE_TYPE type, int index, char (&name)[kGpuDeviceNameBytes], int& value1,
                    int& value2) override {
        ++libraryCalls;
        const Device* device = Find(type, index);
        if (device == nullptr || device->infoFails) return false;
        std::strncpy(name, device->name.c_str(), kGpuDeviceNameBytes - 1);
        value1 = device->value1;
        value2 = device->value2;
        return true;
    }
    bool IsH264EncodeSupported(GPU_DEVICE_TYPE, int) override {
        ++libraryCalls;
        return true;
    }
    bool IsHevcEncodeSupported(GPU_DEVICE_TYPE, int) override {
        ++libraryCalls;
        return false;
    }
    bool Load(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct& device) override {
        ++libraryCalls;
        loads.emplace_back(type, index);
        // Type 5 has a single device, so its index is ignored and the first entry is looked up.
        if (Find(type, type == 5 ? 0 : index) == nullptr) return false;
        device.words[0] = static_cast<std::uint32_t>(type);
        device.words[4] = nextHandle++;
        return true;
    }
    // The structure is left as it is; the zeroed slot that a test finds after an unload is
    // therefore not the fake's doing.
    bool Unload(CGPUProcessStruct&) override {
        ++libraryCalls;
        ++unloads;
        return true;
    }
    void UnInitialize() override {
        ++libraryCalls;
        ++unInitializations;
    }

  private:
    // Returns null for an index outside the list. The pointer leads into the vector and holds only
    // until that list is changed.
    const Device* Find(GPU_DEVICE_TYPE type, int index) {
        // Type 3 loads the devices of the type-2 list.
        auto& list = devices[type == 3 ? 2 : type];
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
        return &list[static_cast<std::size_t>(index)];
    }
};

const CGPUProcessStruct kEmptySlot{};

class GpuManagerTest : public ::testing::Test {
  protected:
    GpuManagerTest() {
        fake_.devices[2] = {{"alpha", 1, 2}, {"beta", 3, 4}};
        fake_.devices[4] = {{"gamma", 5, 6}};
        fake_.devices[5] = {{"single", 7, 8}};
        previous_ = GetGPUProcessManager()->SetBackendForTesting(&fake_);
    }
    // The process-wide manager outlives the fixture, so it must not keep a pointer to fake_. This
    // body runs before the members are destroyed, so whatever the destructor of manager_ does no
    // longer reaches the fake.
    ~GpuManagerTest() override { GetGPUProcessManager()->SetBackendForTesting(previous_); }

    FakeDevices fake_;
    CQuorinGPUManager manager_;
    GpuDeviceBackend* previous_ = nullptr;
};

// The out form of every load, and the pointer form of every release, by device type.
struct TypeOps {
    const char* name;
    bool (*load)(CQuorinGPUManager&, int, CGPUProcessStruct**);
    bool (*release)(CQuorinGPUManager&, int, const CGPUProcessStruct*);
    bool (*isLoaded)(CQuorinGPUManager&, int);
};

// Lambdas without captures convert to the plain function pointers of TypeOps. Type 5 takes no
// index, so its entries drop the argument.
const TypeOps kTypes[] = {
    {"type 2",
     [](CQuorinGPUManager& m, int i, CGPUProcessStruct** d) { return m.LoadType2Device(i, d); },
     [](CQuorinGPUManager& m, int i, const CGPUProcessStruct* d) {
         return m.ReleaseType2Device(i, d);
     },
     [](CQuorinGPUManager& m, int i) { return m.IsType2DeviceLoaded(i); }},
    {"type 3",
     [](CQuorinGPUManager& m, int i, CGPUProcessStruct** d) { return m.LoadType3Device(i, d); },
     [](CQuorinGPUManager& m, int i, const CGPUProcessStruct* d) {
         return m.ReleaseType3Device(i, d);
     },
     [](CQuorinGPUManager& m, int i) { return m.IsType3DeviceLoaded(i); }},
    {"type 4",
     [](CQuorinGPUManager& m, int i, CGPUProcessStruct** d) { return m.LoadType4Device(i, d); },
     [](CQuorinGPUManager& m, int i, const CGPUProcessStruct* d) {
         return m.ReleaseType4Device(i, d);
     },
     [](CQuorinGPUManager& m, int i) { return m.IsType4DeviceLoaded(i); }},
    {"type 5",
     [](CQuorinGPUManager& m, int, CGPUProcessStruct** d) { return m.LoadType5Device(d); },
     [](CQuorinGPUManager& m, int, const CGPUProcessStruct* d) { return m.ReleaseType5Device(d); },
     [](CQuorinGPUManager& m, int) { return m.IsType5DeviceLoaded(); }},
};

TEST_F(GpuManagerTest, LoadsFailBeforeEnumerationAndLeaveTheOutPointer) {
    CGPUProcessStruct sentinel;
    for (const TypeOps& type : kTypes) {
        SCOPED_TRACE(type.name);
        // Before enumeration a load returns without touching the out pointer or loading from the
        // library. A load that fails in the library sets the pointer to null instead, as a later
        // test shows.
        CGPUProcessStruct* device = &sentinel;
        EXPECT_FALSE(type.load(manager_, 0, &device));
        EXPECT_EQ(device, &sentinel);
    }
    EXPECT_TRUE(fake_.loads.empty());
    EXPECT_EQ(manager_.GetLastErrorCode(), 0);
}

TEST_F(GpuManagerTest, SharedLoadCountsReferencesAndUnloadsWithTheLast) {
    manager_.EnumerateDevices();
    for (const TypeOps& type : kTypes) {
        SCOPED_TRACE(type.name);
        fake_.loads.clear();
        fake_.unloads = 0;
        CGPUProcessStruct* first = nullptr;
        CGPUProcessStruct* second = nullptr;
        ASSERT_TRUE(type.load(manager_, 0, &first));
        ASSERT_TRUE(type.load(manager_, 0, &second));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        // The second load only raises the count from 1 to 2 and hands out the same slot, so the
        // library is asked to load once.
        EXPECT_EQ(fake_.loads.size(), 1u);

        EXPECT_TRUE(type.release(manager_, 0, first));
        EXPECT_TRUE(type.isLoaded(manager_, 0));
        EXPECT_EQ(fake_.unloads, 0);
        EXPECT_TRUE(type.release(manager_, 0, first));
        EXPECT_FALSE(type.isLoaded(manager_, 0));
        EXPECT_EQ(fake_.unloads, 1);
        // The slot outlasts the unload, so first still points at it; unloading has set all of its
        // bytes to zero.
        EXPECT_EQ(std::memcmp(first, &kEmptySlot, sizeof kEmptySlot), 0);
    }
}

TEST_F(GpuManagerTest, ReleaseRefusesAnyPointerButTheSlotsOwn) {
    manager_.EnumerateDevices();
    CGPUProcessStruct* type2 = nullptr;
    CGPUProcessStruct* type3 = nullptr;
    CGPUProcessStruct* type2Other = nullptr;
    CGPUProcessStruct* type4 = nullptr;
    CGPUProcessStruct* type5 = nullptr;
    ASSERT_TRUE(manager_.LoadType2Device(0, &type2));
    ASSERT_TRUE(manager_.LoadType3Device(0, &type3));
    ASSERT_TRUE(manager_.LoadType2Device(1, &type2Other));
    ASSERT_TRUE(manager_.LoadType4Device(0, &type4));
    ASSERT_TRUE(manager_.LoadType5Device(&type5));
    EXPECT_NE(type2, type3);  // one device, two slots

    // Each slot is loaded once here, so a single wrongly accepted release would bring a count to 0
    // and show up in unloads.
    EXPECT_FALSE(manager_.ReleaseType2Device(0, type3));
    EXPECT_FALSE(manager_.ReleaseType2Device(0, type2Other));
    // An explicit null is refused, while the form without a pointer releases by index alone.
    EXPECT_FALSE(manager_.ReleaseType2Device(0, nullptr));
    EXPECT_FALSE(manager_.ReleaseType3Device(0, type2));
    EXPECT_FALSE(manager_.ReleaseType4Device(0, type5));
    EXPECT_FALSE(manager_.ReleaseType4Device(0, nullptr));
    EXPECT_FALSE(manager_.ReleaseType5Device(type4));
    EXPECT_FALSE(manager_.ReleaseType5Device(nullptr));
    EXPECT_FALSE(manager_.ReleaseType2Device(-1, type2));
    EXPECT_FALSE(manager_.ReleaseType4Device(1, type4));
    EXPECT_EQ(fake_.unloads, 0);

    // Type 2 and type 3 of one device are counted apart.
    EXPECT_TRUE(manager_.ReleaseType3Device(0, type3));
    EXPECT_FALSE(manager_.IsType3DeviceLoaded(0));
    EXPECT_TRUE(manager_.IsType2DeviceLoaded(0));
    EXPECT_TRUE(type2->IsLoaded());
}

TEST_F(GpuManagerTest, ListsSkipDevicesWhoseInformationFails) {
    fake_.devices[2] = {{"first", 1, 1}, {"broken", 0, 0, true}, {"third", 3, 3}};
    manager_.EnumerateDevices();
    ASSERT_EQ(manager_.GetType2DeviceCount(), 2);
    wchar_t name[kGpuDeviceNameUnits];
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    // The list closes the gap left by the broken device, so position 1 is the third one and
    // position 2 is already past the end.
    ASSERT_TRUE(manager_.GetType2DeviceInfo(1, name, value1, value2));
    EXPECT_STREQ(name, L"third");
    EXPECT_EQ(value1, 3);
    EXPECT_FALSE(manager_.GetType2DeviceInfo(2, name, value1, value2));
    EXPECT_FALSE(manager_.GetType2DeviceInfo(-1, name, value1, value2));

    // A load passes the list position as the device index.
    EXPECT_TRUE(manager_.LoadType2Device(1));
    ASSERT_EQ(fake_.loads.size(), 1u);
    EXPECT_EQ(fake_.loads[0], std::make_pair(GPU_DEVICE_TYPE{2}, 1));
}

TEST_F(GpuManagerTest, EnumeratesOnceAndForgetsEverythingOnUnInitialize) {
    fake_.devices[4] = {{std::string(300, 'n'), 5, 6}};
    manager_.EnumerateDevices();
    const int callsAfterFirst = fake_.libraryCalls;
    manager_.EnumerateDevices();
    EXPECT_EQ(fake_.libraryCalls, callsAfterFirst);

    wchar_t name[kGpuDeviceNameUnits];
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    ASSERT_TRUE(manager_.GetType4DeviceInfo(0, name, value1, value2));
    // The 300 letters are longer than the buffer; the copy is cut so that the last unit holds the
    // terminator.
    EXPECT_EQ(std::wstring(name), std::wstring(kGpuDeviceNameUnits - 1, L'n'));
    ASSERT_TRUE(manager_.GetType5DeviceInfo(name, value1, value2));
    EXPECT_STREQ(name, L"single");
    EXPECT_EQ(value2, 8);

    EXPECT_TRUE(manager_.LoadType2Device(0));
    EXPECT_TRUE(manager_.LoadType5Device());
    // Two devices are still loaded. UnInitialize drops them with the lists and calls the library's
    // own UnInitialize once, without an Unload for each.
    manager_.UnInitialize();
    EXPECT_EQ(fake_.unInitializations, 1);
    EXPECT_EQ(fake_.unloads, 0);
    EXPECT_EQ(manager_.GetType2DeviceCount(), 0);
    EXPECT_EQ(manager_.GetType4DeviceCount(), 0);
    EXPECT_FALSE(manager_.IsType5DeviceLoaded());
    EXPECT_FALSE(manager_.GetType5DeviceInfo(name, value1, value2));

    manager_.EnumerateDevices();  // lists the devices again
    EXPECT_EQ(manager_.GetType2DeviceCount(), 2);
}

TEST_F(GpuManagerTest, ReleaseByIndexOfAnUnloadedSlotDrivesTheCountNegative) {
    manager_.EnumerateDevices();
    // Nothing is loaded, yet the release succeeds and takes the count from 0 to -1.
    EXPECT_TRUE(manager_.ReleaseType2Device(0));
    CGPUProcessStruct* device = nullptr;
    // Loaded now, but the count is back at 0 only: the pointer stays null.
    EXPECT_TRUE(manager_.LoadType2Device(0, &device));
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(manager_.IsType2DeviceLoaded(0));
    // This load raises the count from 0 to 1, so the pointer is handed out. The load before it
    // already filled the slot, so the library is not called again.
    EXPECT_TRUE(manager_.LoadType2Device(0, &device));
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(fake_.loads.size(), 1u);
}

TEST_F(GpuManagerTest, LoadFailureOfTheLibraryKeepsTheCountAtZero) {
    fake_.devices[4] = {{"gone", 0, 0}};
    manager_.EnumerateDevices();
    fake_.devices[4].clear();  // the device disappears after enumeration
    CGPUProcessStruct sentinel;
    CGPUProcessStruct* device = &sentinel;
    // The manager still lists the device, so the call gets as far as the library. Its failure
    // clears the out pointer and leaves the count at 0.
    EXPECT_FALSE(manager_.LoadType4Device(0, &device));
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(manager_.IsType4DeviceLoaded(0));
}

TEST_F(GpuManagerTest, DestroyingTheManagerUnloadsNothing) {
    {
        // A local manager in an inner scope is destroyed while the fake is still installed; the
        // fixture's manager_ goes only after the fake has been taken out.
        CQuorinGPUManager manager;
        manager.EnumerateDevices();
        ASSERT_TRUE(manager.LoadType4Device(0));
    }
    EXPECT_EQ(fake_.unloads, 0);
    EXPECT_EQ(fake_.unInitializations, 0);
}

TEST_F(GpuManagerTest, TheFacadeReachesTheProgramsManager) {
    YGPUManager::EnumerateDevices();
    // The facade object is made after the enumeration and still sees the devices, as its calls act
    // on theGPUManager and not on a manager of its own.
    YGPUManager facade;
    EXPECT_EQ(facade.GetType2DeviceCount(), 2);
    // The facade's type-5 load calls the library whether or not the device was listed.
    EXPECT_TRUE(facade.LoadType5Device());
    EXPECT_TRUE(theGPUManager.IsType5DeviceLoaded());
    EXPECT_TRUE(facade.ReleaseType5Device());
    EXPECT_FALSE(facade.IsType5DeviceLoaded());
    EXPECT_EQ(fake_.unloads, 1);
    EXPECT_EQ(facade.GetLastErrorCode(), 0);
    // theGPUManager outlives this test. Left enumerated, it would keep the fake's devices, and a
    // later EnumerateDevices in the same process would not look again.
    YGPUManager::UnInitialize();
    EXPECT_EQ(facade.GetType2DeviceCount(), 0);
}

TEST(GpuManagerWithoutDevices, TheProgramsManagerFindsNoDeviceOnThisMachine) {
    // Without the fixture the backend already set in the process answers; it has to report no
    // devices, so this test fails on a machine where it finds one.
    theGPUManager.EnumerateDevices();
    EXPECT_EQ(theGPUManager.GetType2DeviceCount(), 0);
    EXPECT_EQ(theGPUManager.GetType4DeviceCount(), 0);
    CGPUProcessStruct* device = nullptr;
    EXPECT_FALSE(theGPUManager.LoadType5Device(&device));
    EXPECT_FALSE(theGPUManager.LoadType2Device(0, &device));
    EXPECT_FALSE(theGPUManager.IsType5H264EncodeSupported());
    theGPUManager.UnInitialize();
}

}  // namespace
