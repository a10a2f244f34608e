// The library's LUT registry, one per process: LUT files registered by path (each path counted,
// so that several owners may register the same file), their contents read once, and the
// composition of a registered file into a 1D or 3D manager's table. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "pixmorph/LutTables.h"

class CIppLutManager {
  public:
    static CIppLutManager& GetInstance();

    // Reads and registers the file (or counts one more registration of a registered path).
    // False when it is neither a 1D text file nor a ".cube" file within the limits.
    bool AddLutFileU(const wchar_t* path);
    // Takes one registration back; the file is forgotten with its last one.
    void ReleaseLutInfoU(const wchar_t* path);
    // The contents of a registered file, or null.
    pixmorph::LutFileInfoPtr ReadLutInfoU(const wchar_t* path) const;

    // Queues the file for the next build of the table. A 3D file cannot enter a 1D table
    // (false); a 1D file enters a 3D table channel by channel.
    bool Apply1DLut(const pixmorph::LutFileInfoPtr& info, pixmorph::Lut1DTable& table) const;
    bool Apply3DLut(const pixmorph::LutFileInfoPtr& info, pixmorph::Lut3DTable& table) const;

    // The file formats: a name and the file-name extension, each at most 259 bytes; false for
    // an unknown index or a null buffer.
    int Get1DFileFormatInfoCount() const { return 1; }
    int Get3DFileFormatInfoCount() const { return 1; }
    bool Get1DFileFormatInfo(int index, char* name, char* extension) const;
    bool Get3DFileFormatInfo(int index, char* name, char* extension) const;

  private:
    CIppLutManager() = default;

    struct Entry {
        pixmorph::LutFileInfoPtr info;
        int registrations = 0;
    };
    mutable std::mutex lock_;
    std::map<std::wstring, Entry> files_;
};
