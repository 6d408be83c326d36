#include "zentanimcompiler/program_code.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__) && defined(__GLIBC__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Zent::Compiler {

// A run of the compiler executes code from all over its few megabytes of
// machine code, and each first use of a 64 KiB stretch of it costs a page
// fault: on virtual machines about 10 microseconds each, a few percent of
// the compile of a small clip. One call that maps the whole code costs less
// than the twenty or so faults it replaces. Kernels without the call (before
// Linux 5.14) refuse it, and the code is then mapped fault by fault as usual.
void mapProgramCode() {
#if defined(__linux__) && defined(__GLIBC__)
#ifndef MADV_POPULATE_READ
  constexpr int MADV_POPULATE_READ = 22;
#endif
  dl_iterate_phdr(
      [](dl_phdr_info* program, size_t, void*) {
        const uintptr_t pageSize = static_cast<uintptr_t>(getpagesize());
        for (ElfW(Half) i = 0; i < program->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = program->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          const uintptr_t start = (program->dlpi_addr + segment.p_vaddr) & ~(pageSize - 1);
          const uintptr_t end = program->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
        }
        return 1;  // the program comes first; libraries and the vDSO are left alone
      },
      nullptr);
#endif
}

}  // namespace Zent::Compiler
