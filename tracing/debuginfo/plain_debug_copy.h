// A plain copy, in memory, of a separate debug file whose DWARF sections are stored compressed (Debian's
// debug packages compress them). libdw inflates every compressed DWARF section of a file when it opens
// it, the location lists too, with zlib and its checksum: for the C library about 10 MB, most of a first
// crash report's time. The copy inflates only the sections a line lookup reads, with libdeflate where the
// machine has it (several times faster than zlib), and leaves the location lists out; libdw then maps it
// as it maps the build's plain copies.
#pragma once

namespace tracing {

// A file descriptor of the plain copy of the ELF file open at FD (an anonymous memory file, closed by
// whoever takes it); -1 when the file has no section stored compressed with zlib, or cannot be read as a
// 64-bit ELF file, or a section does not inflate to its stated size. FD is left open and its offset as
// it was.
int PlainDebugFileCopy(int fd);

// Whether the copies inflate with libdeflate (loaded when a copy is first made); false before that.
bool PlainCopiesUseLibDeflate();

}  // namespace tracing
