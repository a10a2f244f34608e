// The fake runtime's state, shared by its session, encode and decode functions. Every entry
// point takes the one lock for its whole call.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "FakeMfx.h"

struct _mfxSession {
    mfxIMPL implementation = 0;
    mfxFrameAllocator* allocator = nullptr;
    std::set<std::string> plugins;
    bool encodeOpen = false;
    mfxVideoParam encodeParameters{};
    std::deque<std::uint32_t> heldPictures;
    std::uint32_t encodedPictures = 0;
    bool vppOpen = false;
    mfxVideoParam vppParameters{};
    bool decodeOpen = false;
    mfxVideoParam decodeParameters{};
    mfxFrameSurface1* heldSurface = nullptr;
};

namespace fake_mfx::detail {

struct Runtime {
    std::mutex mutex;
    Settings settings;
    Log log;
    std::map<mfxSession, std::unique_ptr<_mfxSession>> sessions;
    std::map<std::uintptr_t, int> pendingSyncs;  // sync point -> "in execution" answers left
    std::uintptr_t nextSync = 1;
};

Runtime& TheRuntime();

// The session when it is one the runtime opened, else null.
_mfxSession* Find(Runtime& runtime, mfxSession session);

// A fresh sync point that completes at once or, with syncOneCallLater, one call later.
mfxSyncPoint NewSync(Runtime& runtime);

// The surfaces QueryIOSurf asks for: `count` frames of `info` in system memory.
inline mfxFrameAllocRequest Request(const mfxFrameInfo& info, mfxU16 type, mfxU16 count) {
    mfxFrameAllocRequest request{};
    request.Info = info;
    request.Type = static_cast<mfxU16>(MFX_MEMTYPE_SYSTEM_MEMORY | type);
    request.NumFrameMin = request.NumFrameSuggested = count;
    return request;
}

bool HevcPluginLoaded(const Runtime& runtime, const _mfxSession& session, bool encode);

}  // namespace fake_mfx::detail
