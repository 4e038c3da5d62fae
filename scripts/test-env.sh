# The environment every test program runs in; sourced by test.sh and scripts/run-whole.sh
# (SRC: the source folder).
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/kmxdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
# Leaks that client libraries leave at exit, not ours. Thread-local storage is not scanned: the
# leak checker's tracer dies on the dynamic thread-local ranges of the Firebird client's threads
# when a process ends right after a failed login ("Tracer caught signal 11"); what libraries
# keep only there is listed in the suppressions.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SRC/scripts/lsan.supp:print_suppressions=0:use_tls=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
