/*
 * Fronts the library's GPU process manager with device records read once and a reference count per
 * load slot. EnumerateDevices fills two lists and one single record; until it has run, every list
 * index is out of range. The public loads and releases resolve a Slot, a set of pointers into one
 * record, and pass it to Load or Release, which do the counting and call the library on the first
 * load and the last release. The private helpers that take a Slot or a list expect lock_ to be
 * held already by their caller.
 */
#include "video/GPUManager.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/Text.h"

CQuorinGPUManager theGPUManager;

namespace {

constexpr GPU_DEVICE_TYPE kType2 = 2;
constexpr GPU_DEVICE_TYPE kType3 = 3;
constexpr GPU_DEVICE_TYPE kType4 = 4;
constexpr GPU_DEVICE_TYPE kType5 = 5;

using Guard = std::lock_guard<std::recursive_mutex>;

// The library's narrow name as the record's wide text, cut to the record's size.
void StoreName(const char (&narrow)[kGpuDeviceNameBytes], wchar_t (&wide)[kGpuDeviceNameUnits]) {
    // strnlen stops at the array's size, so a name that fills all its bytes without a NUL is not
    // read past its end.
    const std::wstring text =
        platform::Utf8ToWide(std::string_view(narrow, ::strnlen(narrow, kGpuDeviceNameBytes)));
    // One unit is kept for the terminator: with 64 units, a text of 80 is cut to 63 and the NUL
    // goes to wide[63], while a text of 10 ends at wide[10].
    const std::size_t units = std::min<std::size_t>(text.size(), kGpuDeviceNameUnits - 1);
    std::wmemcpy(wide, text.data(), units);
    wide[units] = L'\0';
}

// Overwrites the slot in place with a fresh value, so nothing of the unloaded device is left for
// the next load while the slot keeps its address.
void ZeroSlot(CGPUProcessStruct& slot) {
    slot = CGPUProcessStruct{};
}

}  // namespace

// --- Enumeration ------------------------------------------------------------------------------

void CQuorinGPUManager::EnumerateDevices() {
    Guard guard(lock_);
    // A second pass would append every device again, and growing the vectors could move records
    // whose slot addresses have already been handed out.
    if (enumerated_) return;
    EnumerateList(kType2, type2List_);
    EnumerateList(kType4, type4List_);

    CGPUProcessManager& library = *GetGPUProcessManager();
    single_ = GpuDeviceRecord{};
    // For type 5 the encoder questions pass -1 as the device index, while the information below is
    // asked for index 0.
    single_.h264Supported = library.IsH264EncodeSupport(kType5, -1) ? 1 : 0;
    single_.hevcSupported = library.IsHEVCEncodeSupport(kType5, -1) ? 1 : 0;
    char name[kGpuDeviceNameBytes] = {};
    int value1 = 0;
    int value2 = 0;
    // The name and values are stored whatever the outcome, so `valid` is the one field that tells
    // whether they were really read.
    single_.valid = library.GetGPUComputeDeviceInfo(kType5, 0, name, value1, value2) ? 1 : 0;
    single_.value1 = value1;
    single_.value2 = value2;
    StoreName(name, single_.name);
    enumerated_ = true;
}

void CQuorinGPUManager::EnumerateList(GPU_DEVICE_TYPE type, std::vector<GpuDeviceRecord>& list) {
    CGPUProcessManager& library = *GetGPUProcessManager();
    // The count is asked again before every device.
    for (int i = 0; i < library.GetGPUComputeDeviceCount(type); ++i) {
        GpuDeviceRecord record;
        char name[kGpuDeviceNameBytes] = {};
        int value1 = 0;
        int value2 = 0;
        // A device whose information cannot be read is left out; later ones move down.
        if (!library.GetGPUComputeDeviceInfo(type, i, name, value1, value2)) continue;
        StoreName(name, record.name);
        record.value1 = value1;
        record.value2 = value2;
        record.h264Supported = library.IsH264EncodeSupport(type, i) ? 1 : 0;
        record.hevcSupported = library.IsHEVCEncodeSupport(type, i) ? 1 : 0;
        // Keeps the library's own number, which differs from the list position once a device has
        // been skipped: if device 1 of 0, 1 and 2 cannot be read, positions 0 and 1 hold index 0
        // and 2.
        record.index = i;
        record.valid = 1;
        list.push_back(record);
    }
}

void CQuorinGPUManager::UnInitialize() {
    Guard guard(lock_);
    if (!enumerated_) return;
    // Loaded devices are freed by the library's own uninitialisation, not unloaded one by one.
    GetGPUProcessManager()->UnInitialize();
    // Clearing destroys the records with their slots and counts, so it comes after the library has
    // let go of the devices loaded into them. From here on, pointers handed out from the lists are
    // dead and a release by index fails.
    type2List_.clear();
    type4List_.clear();
    single_ = GpuDeviceRecord{};
    // Lets the next EnumerateDevices fill the emptied lists from the start.
    enumerated_ = false;
}

// --- Slots ------------------------------------------------------------------------------------

bool CQuorinGPUManager::FindListSlot(GPU_DEVICE_TYPE type, int index, Slot& slot) {
    // Types 2 and 3 share one list but use different slots and counts, so one entry can be loaded
    // as both at once, each with its own references. Type 3 with index 1, for example, resolves to
    // slotA and countA of type2List_[1].
    std::vector<GpuDeviceRecord>& list = type == kType4 ? type4List_ : type2List_;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
    GpuDeviceRecord& record = list[static_cast<std::size_t>(index)];
    // The list position, not the enumeration index, is the device index of a load.
    slot = type == kType2 ? Slot{&record.slotB, &record.countB, type, index}
                          : Slot{&record.slotA, &record.countA, type, index};
    return true;
}

CQuorinGPUManager::Slot CQuorinGPUManager::SingleDeviceSlot() {
    return Slot{&single_.slotA, &single_.countA, kType5, 0};
}

// Only a slot that is not loaded yet goes to the library; later loads just count. The count rises
// on success alone, so a failed first load leaves it at 0, hands out null and lets the next call
// try again. Two loads and two releases take the count through 1, 2, 1, 0 with one LoadDevice and
// one UnLoadDevice.
bool CQuorinGPUManager::Load(const Slot& slot, CGPUProcessStruct** device) {
    bool loaded = true;
    if (slot.device->IsLoaded()) {
        ++*slot.count;
    } else {
        loaded = GetGPUProcessManager()->LoadDevice(slot.type, slot.deviceIndex, slot.device);
        if (loaded) ++*slot.count;
    }
    if (device != nullptr) *device = *slot.count > 0 ? slot.device : nullptr;
    return loaded;
}

bool CQuorinGPUManager::Release(const Slot& slot, Check check, const CGPUProcessStruct* device) {
    // Tested before the count is touched, so a refused release costs no reference. A pointer
    // loaded as type 3 is refused for type 2 of the same entry, because the two slots have
    // different addresses.
    if (check == Check::Pointer && device != slot.device) return false;
    // Not guarded against a count that is already 0: the count then goes negative.
    --*slot.count;
    // The slot is zeroed only after UnLoadDevice has worked on it. A slot that is not loaded is
    // not passed to the library.
    if (*slot.count < 1 && slot.device->IsLoaded()) {
        GetGPUProcessManager()->UnLoadDevice(slot.device);
        ZeroSlot(*slot.device);
    }
    return true;
}

bool CQuorinGPUManager::LoadListDevice(GPU_DEVICE_TYPE type, int index,
                                       CGPUProcessStruct** device) {
    Guard guard(lock_);
    Slot slot;
    // `slot` has no value until FindListSlot succeeds; the && keeps Load from reading it after a
    // bad index.
    return FindListSlot(type, index, slot) && Load(slot, device);
}

bool CQuorinGPUManager::ReleaseListDevice(GPU_DEVICE_TYPE type, int index, Check check,
                                          const CGPUProcessStruct* device) {
    Guard guard(lock_);
    Slot slot;
    // False means either a bad index or a pointer that is not this slot's; the count is unchanged
    // in both cases.
    return FindListSlot(type, index, slot) && Release(slot, check, device);
}

bool CQuorinGPUManager::IsListSlotLoaded(GPU_DEVICE_TYPE type, int index) {
    Guard guard(lock_);
    Slot slot;
    // Decided by the reference count, not by asking the slot itself.
    return FindListSlot(type, index, slot) && *slot.count > 0;
}

// --- Loads and releases -----------------------------------------------------------------------

bool CQuorinGPUManager::LoadType2Device(int index, CGPUProcessStruct** device) {
    return LoadListDevice(kType2, index, device);
}

bool CQuorinGPUManager::LoadType3Device(int index, CGPUProcessStruct** device) {
    return LoadListDevice(kType3, index, device);
}

bool CQuorinGPUManager::LoadType4Device(int index, CGPUProcessStruct** device) {
    return LoadListDevice(kType4, index, device);
}

bool CQuorinGPUManager::LoadType5Device(CGPUProcessStruct** device) {
    // SingleDeviceSlot and Load take no lock, so it is held here across the `valid` test and the
    // load.
    Guard guard(lock_);
    return single_.valid != 0 && Load(SingleDeviceSlot(), device);
}

bool CQuorinGPUManager::LoadType2Device(int index) {
    return LoadListDevice(kType2, index, nullptr);
}

bool CQuorinGPUManager::LoadType3Device(int index) {
    return LoadListDevice(kType3, index, nullptr);
}

bool CQuorinGPUManager::LoadType4Device(int index) {
    return LoadListDevice(kType4, index, nullptr);
}

bool CQuorinGPUManager::LoadType5Device() {
    Guard guard(lock_);
    return Load(SingleDeviceSlot(), nullptr);
}

bool CQuorinGPUManager::ReleaseType2Device(int index, const CGPUProcessStruct* device) {
    return ReleaseListDevice(kType2, index, Check::Pointer, device);
}

bool CQuorinGPUManager::ReleaseType3Device(int index, const CGPUProcessStruct* device) {
    return ReleaseListDevice(kType3, index, Check::Pointer, device);
}

bool CQuorinGPUManager::ReleaseType4Device(int index, const CGPUProcessStruct* device) {
    return ReleaseListDevice(kType4, index, Check::Pointer, device);
}

bool CQuorinGPUManager::ReleaseType5Device(const CGPUProcessStruct* device) {
    Guard guard(lock_);
    return Release(SingleDeviceSlot(), Check::Pointer, device);
}

bool CQuorinGPUManager::ReleaseType2Device(int index) {
    // With Check::None the null pointer is not looked at: each call drops one reference, so
    // callers must pair it with one successful load.
    return ReleaseListDevice(kType2, index, Check::None, nullptr);
}

bool CQuorinGPUManager::ReleaseType3Device(int index) {
    return ReleaseListDevice(kType3, index, Check::None, nullptr);
}

bool CQuorinGPUManager::ReleaseType4Device(int index) {
    return ReleaseListDevice(kType4, index, Check::None, nullptr);
}

bool CQuorinGPUManager::ReleaseType5Device() {
    Guard guard(lock_);
    return Release(SingleDeviceSlot(), Check::None, nullptr);
}

// Takes no lock itself, as the chosen function does. Release with the same type and index, since
// types 2 and 3 count separately even for the same entry. An unknown type leaves `device`
// untouched.
bool CQuorinGPUManager::LoadDeviceOfType(GPU_DEVICE_TYPE type, int index,
                                         CGPUProcessStruct** device) {
    switch (type) {
        case kType2:
            return LoadType2Device(index, device);
        case kType3:
            return LoadType3Device(index, device);
        case kType4:
            return LoadType4Device(index, device);
        case kType5:
            return LoadType5Device(device);
        default:
            return false;
    }
}

bool CQuorinGPUManager::ReleaseDeviceOfType(GPU_DEVICE_TYPE type, int index,
                                            const CGPUProcessStruct* device) {
    switch (type) {
        case kType2:
            return ReleaseType2Device(index, device);
        case kType3:
            return ReleaseType3Device(index, device);
        case kType4:
            return ReleaseType4Device(index, device);
        case kType5:
            return ReleaseType5Device(device);
        default:
            return false;
    }
}

// --- Queries ----------------------------------------------------------------------------------

int CQuorinGPUManager::GetType2DeviceCount() {
    Guard guard(lock_);
    // Counts the devices whose information could be read, and is 0 before enumeration. It is also
    // the bound for type 3 indices.
    return static_cast<int>(type2List_.size());
}

int CQuorinGPUManager::GetType4DeviceCount() {
    Guard guard(lock_);
    return static_cast<int>(type4List_.size());
}

// On failure the outputs stay as they were; a null `name` counts as failure here.
bool CQuorinGPUManager::ListDeviceInfo(const std::vector<GpuDeviceRecord>& list, int index,
                                       wchar_t* name, std::int32_t& value1, std::int32_t& value2) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size() || name == nullptr) {
        return false;
    }
    const GpuDeviceRecord& record = list[static_cast<std::size_t>(index)];
    // Copies the whole array, not just the text, so the buffer needs all 64 units even for a short
    // name.
    std::wmemcpy(name, record.name, kGpuDeviceNameUnits);
    value1 = record.value1;
    value2 = record.value2;
    return true;
}

bool CQuorinGPUManager::GetType2DeviceInfo(int index, wchar_t* name, std::int32_t& value1,
                                           std::int32_t& value2) {
    Guard guard(lock_);
    return ListDeviceInfo(type2List_, index, name, value1, value2);
}

bool CQuorinGPUManager::GetType4DeviceInfo(int index, wchar_t* name, std::int32_t& value1,
                                           std::int32_t& value2) {
    Guard guard(lock_);
    return ListDeviceInfo(type4List_, index, name, value1, value2);
}

bool CQuorinGPUManager::GetType5DeviceInfo(wchar_t* name, std::int32_t& value1,
                                           std::int32_t& value2) {
    Guard guard(lock_);
    if (single_.valid == 0) return false;
    // Unlike in the list queries, a null `name` only skips the name; the values are still
    // delivered.
    if (name != nullptr) std::wmemcpy(name, single_.name, kGpuDeviceNameUnits);
    value1 = single_.value1;
    value2 = single_.value2;
    return true;
}

bool CQuorinGPUManager::IsType2H264EncodeSupported(int index) {
    Guard guard(lock_);
    // The list only bounds the index; the answer comes from the library, not from the record's
    // h264Supported.
    if (index < 0 || static_cast<std::size_t>(index) >= type2List_.size()) return false;
    return GetGPUProcessManager()->IsH264EncodeSupport(kType2, index);
}

bool CQuorinGPUManager::IsType4H264EncodeSupported(int index) {
    Guard guard(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= type4List_.size()) return false;
    return GetGPUProcessManager()->IsH264EncodeSupport(kType4, index);
}

bool CQuorinGPUManager::IsType5H264EncodeSupported() {
    // Does not depend on enumeration, and passes the same -1 that enumeration uses for this type.
    return GetGPUProcessManager()->IsH264EncodeSupport(kType5, -1);
}

bool CQuorinGPUManager::IsType2DeviceLoaded(int index) {
    return IsListSlotLoaded(kType2, index);
}

bool CQuorinGPUManager::IsType3DeviceLoaded(int index) {
    return IsListSlotLoaded(kType3, index);
}

bool CQuorinGPUManager::IsType4DeviceLoaded(int index) {
    return IsListSlotLoaded(kType4, index);
}

bool CQuorinGPUManager::IsType5DeviceLoaded() {
    Guard guard(lock_);
    // Asks the slot itself, where the list types go by their count.
    return single_.slotA.IsLoaded();
}
