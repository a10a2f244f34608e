// libtiff's error and warning handlers, which libtiff keeps once for the whole process: every
// writer that uses libtiff installs them, and each message becomes one debug-output line
// "libtiff: TIFF error : <module>, <message>" (or "TIFF warning"), its text at most 199
// characters.
#pragma once

namespace pixmorph {

// Installs both handlers; later calls change nothing. Safe from any thread.
void InstallTiffMessageHandlers();

}  // namespace pixmorph
