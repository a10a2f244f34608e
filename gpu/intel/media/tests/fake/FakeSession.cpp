// Sessions, versions, the frame allocator, sync points and plugins of the fake runtime.
#include <cstdio>

#include "FakeRuntime.h"

namespace fake_mfx {

namespace detail {

// The runtime is a function-local static, built on the first call and kept until the process ends.
// The C entry points and the tests' Configure and Seen therefore work on one object, and Reset
// assigns into it rather than replacing it.
Runtime& TheRuntime() {
    static Runtime runtime;
    return runtime;
}

// The handle is only looked up as a map key and not dereferenced, so a closed or null handle gives
// null here and the callers turn that into an error.
_mfxSession* Find(Runtime& runtime, mfxSession session) {
    const auto found = runtime.sessions.find(session);
    return found == runtime.sessions.end() ? nullptr : found->second.get();
}

// Identifiers start at 1, so a sync point is never null, and Reset leaves nextSync alone, so one
// kept from before a Reset matches no later entry. The stored count is 1 with syncOneCallLater and
// 0 without.
mfxSyncPoint NewSync(Runtime& runtime) {
    const std::uintptr_t id = runtime.nextSync++;
    runtime.pendingSyncs[id] = runtime.settings.syncOneCallLater ? 1 : 0;
    return reinterpret_cast<mfxSyncPoint>(id);
}

namespace {

// Two lower-case hex digits per byte, in order, make the 32 characters that Settings::plugins
// holds; upper case would match none of the default entries.
std::string UidText(const mfxPluginUID& uid) {
    std::string text;
    for (const mfxU8 byte : uid.Data) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

// The minor number counts only when the major is 1: 1.7 is false, 1.8 and 2.0 are true.
bool AtLeast18(const Runtime& runtime) {
    const mfxVersion& version = runtime.settings.apiVersion;
    return version.Major > 1 || (version.Major == 1 && version.Minor >= 8);
}

// Both logs are written before anything can fail, so a refused attempt shows up in the order the
// tests compare.
mfxStatus Open(Runtime& runtime, mfxIMPL implementation, mfxVersion version, mfxSession* session) {
    runtime.log.initImplementations.push_back(implementation);
    runtime.log.initVersions.push_back(version);
    if (session == nullptr) return MFX_ERR_NULL_PTR;
    *session = nullptr;
    const auto result = runtime.settings.initResults.find(implementation);
    // A code that is listed with MFX_ERR_NONE opens just like one that is not listed.
    if (result != runtime.settings.initResults.end() && result->second != MFX_ERR_NONE) {
        return result->second;
    }
    auto opened = std::make_unique<_mfxSession>();
    opened->implementation = implementation;
    *session = opened.get();
    // The map owns the session and its own address is the key. Moving the unique_ptr does not move
    // the object, so the handle already given to the caller stays good.
    runtime.sessions.emplace(*session, std::move(opened));
    // MFXClose does not lower this count: it is the number of sessions opened since the last
    // Reset.
    ++runtime.log.openSessions;
    return MFX_ERR_NONE;
}

}  // namespace

// Below API 1.8 the answer is yes without a load. From 1.8 on, decoding needs the first
// identifier, while either of the other two is enough for encoding.
bool HevcPluginLoaded(const Runtime& runtime, const _mfxSession& session, bool encode) {
    if (!AtLeast18(runtime)) return true;
    const char* ids[] = {"15dd936825ad475ea34e35f3f54217a6", "e5400a06c74d41f5b12d430bbaa23d0b",
                         "2fca99749fdb49aeb121a5b63ef568f7"};
    if (encode) return session.plugins.contains(ids[1]) || session.plugins.contains(ids[2]);
    return session.plugins.contains(ids[0]);
}

}  // namespace detail

using detail::Find;
using detail::TheRuntime;

// Clearing the map destroys sessions that are still open, so a codec object should be closed
// before this runs.
void Reset() {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    runtime.settings = Settings{};
    runtime.log = Log{};
    runtime.sessions.clear();
    runtime.pendingSyncs.clear();
}

Settings& Configure() {
    return TheRuntime().settings;
}

const Log& Seen() {
    return TheRuntime().log;
}

}  // namespace fake_mfx

using fake_mfx::detail::Find;
using fake_mfx::detail::TheRuntime;

mfxStatus MFXInit(mfxIMPL implementation, mfxVersion* version, mfxSession* session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    // A null version is logged as a zero version.
    return fake_mfx::detail::Open(runtime, implementation, version ? *version : mfxVersion{},
                                  session);
}

mfxStatus MFXInitEx(mfxInitParam parameters, mfxSession* session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    return fake_mfx::detail::Open(runtime, parameters.Implementation, parameters.Version, session);
}

// Erasing the entry destroys the session, so a second close of the same handle answers
// MFX_ERR_INVALID_HANDLE.
mfxStatus MFXClose(mfxSession session) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    return runtime.sessions.erase(session) == 1 ? MFX_ERR_NONE : MFX_ERR_INVALID_HANDLE;
}

mfxStatus MFXQueryIMPL(mfxSession session, mfxIMPL* implementation) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    const _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    *implementation = runtime.settings.reportedImplementation.value_or(found->implementation);
    return MFX_ERR_NONE;
}

mfxStatus MFXQueryVersion(mfxSession session, mfxVersion* version) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    *version = runtime.settings.apiVersion;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoCORE_SetFrameAllocator(mfxSession session, mfxFrameAllocator* allocator) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr) return MFX_ERR_INVALID_HANDLE;
    found->allocator = allocator;
    return MFX_ERR_NONE;
}

// The wait time is ignored. With a stored count of 1, the first call answers "in execution", the
// second completes and forgets the sync point, and a third finds nothing.
mfxStatus MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint sync, mfxU32) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    ++runtime.log.syncCalls;
    if (Find(runtime, session) == nullptr) return MFX_ERR_INVALID_HANDLE;
    const auto found = runtime.pendingSyncs.find(reinterpret_cast<std::uintptr_t>(sync));
    if (found == runtime.pendingSyncs.end()) return MFX_ERR_NOT_FOUND;
    if (found->second > 0) {
        --found->second;
        return MFX_WRN_IN_EXECUTION;
    }
    runtime.pendingSyncs.erase(found);
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoUSER_Load(mfxSession session, const mfxPluginUID* uid, mfxU32) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr || uid == nullptr) return MFX_ERR_INVALID_HANDLE;
    const std::string text = fake_mfx::detail::UidText(*uid);
    // Logged before the lookup, so a test can see which plugins were tried and failed, and in what
    // order.
    runtime.log.pluginLoads.push_back(text);
    if (!runtime.settings.plugins.contains(text)) return MFX_ERR_NOT_FOUND;
    found->plugins.insert(text);
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoUSER_UnLoad(mfxSession session, const mfxPluginUID* uid) {
    auto& runtime = TheRuntime();
    std::lock_guard hold(runtime.mutex);
    _mfxSession* found = Find(runtime, session);
    if (found == nullptr || uid == nullptr) return MFX_ERR_INVALID_HANDLE;
    // Only a plugin this session loaded can be unloaded, and only once, because the session keeps
    // a set.
    return found->plugins.erase(fake_mfx::detail::UidText(*uid)) == 1 ? MFX_ERR_NONE
                                                                      : MFX_ERR_NOT_FOUND;
}
