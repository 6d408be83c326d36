#pragma once

namespace Zent::Compiler {

// Sets up the C library's heap for a run of the compiler: big buffers come
// from a heap that is kept and, past its first few MiB, sits on huge pages.
// Call once at the start of main, before anything large is allocated.
void prepareHeap();

}  // namespace Zent::Compiler
