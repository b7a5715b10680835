// Under AddressSanitizer no single allocation of these tests may exceed
// 500 MB: a reader that asks for more than a small damaged file can justify
// stops the program with the sanitizer's report. (The peak resident set of
// each case is checked in both builds; an allocation never touched does not
// show there.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=500";
}
#endif
