/* A preload library that makes one directory behave like a full disk.
 *
 * Loaded with LD_PRELOAD into the program under test, it wraps write(2):
 * writes into regular files under the directory QV_ENOSPC_DIR (an absolute,
 * symlink-free path) draw from a budget of QV_ENOSPC_BYTES bytes shared by
 * the whole process. A write larger than what is left writes what is left
 * (a short write, as a disk that fills up gives); once the budget is spent,
 * such writes fail with ENOSPC. Writes to other files, pipes and sockets
 * pass through untouched. Without both variables the library does nothing.
 *
 * Only write(2) is wrapped: it is the one call the program writes its files
 * (packets, digest, timestamp, log) with. Thread-safe.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);

static write_fn real_write;
static pthread_once_t once = PTHREAD_ONCE_INIT;
static char limited_dir[PATH_MAX];
static size_t limited_len;
static long long budget; /* bytes left; only used when limited_len > 0 */

static void init(void) {
  real_write = (write_fn)dlsym(RTLD_NEXT, "write");
  const char* dir = getenv("QV_ENOSPC_DIR");
  const char* bytes = getenv("QV_ENOSPC_BYTES");
  if (dir == NULL || bytes == NULL || dir[0] != '/') return;
  size_t n = strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  if (n + 1 >= sizeof limited_dir) return;
  memcpy(limited_dir, dir, n);
  limited_dir[n] = '\0';
  budget = atoll(bytes);
  limited_len = n;
}

static int under_limited_dir(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return (size_t)n > limited_len && memcmp(target, limited_dir, limited_len) == 0 && target[limited_len] == '/';
}

/* Takes up to `want` bytes from the budget; returns how many were granted. */
static size_t take(size_t want) {
  long long left = __atomic_load_n(&budget, __ATOMIC_SEQ_CST);
  for (;;) {
    if (left <= 0) return 0;
    long long grant = (long long)want < left ? (long long)want : left;
    if (__atomic_compare_exchange_n(&budget, &left, left - grant, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      return (size_t)grant;
  }
}

ssize_t write(int fd, const void* buf, size_t count) {
  pthread_once(&once, init);
  if (real_write == NULL) {
    errno = ENOSYS;
    return -1;
  }
  if (limited_len == 0 || count == 0 || !under_limited_dir(fd)) return real_write(fd, buf, count);
  size_t granted = take(count);
  if (granted == 0) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t w = real_write(fd, buf, granted);
  size_t used = w > 0 ? (size_t)w : 0;
  if (used < granted) __atomic_add_fetch(&budget, (long long)(granted - used), __ATOMIC_SEQ_CST);
  return w;
}
