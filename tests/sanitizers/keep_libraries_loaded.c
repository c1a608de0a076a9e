/* Preloaded into the windowed tests of the sanitizer build. The GL driver is unloaded when the
 * game closes its window, before the leak check runs at exit; what the driver still held is
 * then reachable from nowhere and reported as leaked by an unknown module. With dlclose doing
 * nothing the driver stays mapped, its memory stays reachable, and the check sees only ours. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
