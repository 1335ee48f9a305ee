// The C++ library's default terminate handler reports an uncaught exception on the standard error
// stream, with the exception type's name spelt out by the library's own demangler (about 46 KB of code in
// every program that carries it). The engine installs its own handler before anything can throw, and the
// programs it carries inside itself have no console to write to; so this one, taking the library's
// place at the link, only ends the process.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx
