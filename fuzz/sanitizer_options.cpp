// ASan keeps freed blocks in a quarantine of 256 MB by default, which alone
// would fill the 256 MB the targets may use; a smaller one still catches
// use after free of recent blocks.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
