// Read by ThreadSanitizer at start-up; unused otherwise. The sound server's client library
// hands blocks between PortAudio's thread and its own through lock-free channels that the
// sanitizer cannot follow in uninstrumented code, and reports them as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulsecommon\n"
         "race:libpulse.so\n";
}
