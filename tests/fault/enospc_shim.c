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
 * write(2) is the one call the program writes its files (packets, digest,
 * timestamp, log) with. fallocate(2), with which the digest reserves room
 * before it gathers entries, draws from the same budget, all or nothing as
 * on a disk; the bytes a file reserved are then written without drawing
 * again, and a hole punched gives them back. Thread-safe.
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
typedef int (*fallocate_fn)(int, int, off_t, off_t);

static write_fn real_write;
static fallocate_fn real_fallocate;
static pthread_once_t once = PTHREAD_ONCE_INIT;
static char limited_dir[PATH_MAX];
static size_t limited_len;
static long long budget; /* bytes left; only used when limited_len > 0 */

static void init(void) {
  real_write = (write_fn)dlsym(RTLD_NEXT, "write");
  real_fallocate = (fallocate_fn)dlsym(RTLD_NEXT, "fallocate");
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

/* Room reserved by fallocate and not yet written, per file (device and
 * inode), in a small table under a lock. */
#define MAX_RESERVING 64
static struct {
  dev_t dev;
  ino_t ino;
  long long bytes;
} reserved[MAX_RESERVING];
static pthread_mutex_t reserved_lock = PTHREAD_MUTEX_INITIALIZER;

/* Adds `delta` to the room reserved for the file of `st` (clamped at 0);
 * returns the room before. */
static long long add_reserved(const struct stat* st, long long delta) {
  pthread_mutex_lock(&reserved_lock);
  int slot = -1;
  for (int i = 0; i < MAX_RESERVING; ++i) {
    if (reserved[i].bytes > 0 && reserved[i].dev == st->st_dev && reserved[i].ino == st->st_ino) {
      slot = i;
      break;
    }
    if (slot < 0 && reserved[i].bytes == 0) slot = i;
  }
  long long before = 0;
  if (slot >= 0) {
    if (reserved[slot].bytes > 0) before = reserved[slot].bytes;
    long long now = before + delta;
    reserved[slot].dev = st->st_dev;
    reserved[slot].ino = st->st_ino;
    reserved[slot].bytes = now > 0 ? now : 0;
  }
  pthread_mutex_unlock(&reserved_lock);
  return before;
}

static int under_limited_dir_stat(int fd, struct stat* out) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (out != NULL) *out = st;
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return (size_t)n > limited_len && memcmp(target, limited_dir, limited_len) == 0 && target[limited_len] == '/';
}

static int under_limited_dir(int fd) { return under_limited_dir_stat(fd, NULL); }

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
  struct stat st;
  if (limited_len == 0 || count == 0 || !under_limited_dir_stat(fd, &st)) return real_write(fd, buf, count);
  /* Reserved room first, then the budget. */
  long long room = add_reserved(&st, -(long long)count);
  size_t from_room = room > 0 ? (room < (long long)count ? (size_t)room : count) : 0;
  if (from_room == count) return real_write(fd, buf, count);
  size_t granted = from_room + take(count - from_room);
  if (granted == 0) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t w = real_write(fd, buf, granted);
  size_t used = w > 0 ? (size_t)w : 0;
  if (used < granted) {
    /* What was not written goes back: to the budget, then to the room. */
    size_t back = granted - used;
    size_t to_budget = back < granted - from_room ? back : granted - from_room;
    __atomic_add_fetch(&budget, (long long)to_budget, __ATOMIC_SEQ_CST);
    if (back > to_budget) add_reserved(&st, (long long)(back - to_budget));
  }
  return w;
}

static int wrapped_fallocate(int fd, int mode, off_t offset, off_t len) {
  pthread_once(&once, init);
  if (real_fallocate == NULL) {
    errno = ENOSYS;
    return -1;
  }
  struct stat st;
  if (limited_len == 0 || len <= 0 || !under_limited_dir_stat(fd, &st)) return real_fallocate(fd, mode, offset, len);
  if (mode & 0x02 /* FALLOC_FL_PUNCH_HOLE */) {
    int r = real_fallocate(fd, mode, offset, len);
    if (r == 0) {
      long long room = add_reserved(&st, -(long long)len);
      long long freed = room < (long long)len ? room : (long long)len;
      if (freed > 0) __atomic_add_fetch(&budget, freed, __ATOMIC_SEQ_CST);
    }
    return r;
  }
  size_t got = take((size_t)len);
  if (got < (size_t)len) {
    /* All or nothing: what was granted goes back. */
    __atomic_add_fetch(&budget, (long long)got, __ATOMIC_SEQ_CST);
    errno = ENOSPC;
    return -1;
  }
  int r = real_fallocate(fd, mode, offset, len);
  if (r != 0) {
    int e = errno;
    __atomic_add_fetch(&budget, (long long)len, __ATOMIC_SEQ_CST);
    errno = e;
    return r;
  }
  add_reserved(&st, (long long)len);
  return 0;
}

int fallocate(int fd, int mode, off_t offset, off_t len) { return wrapped_fallocate(fd, mode, offset, len); }
int fallocate64(int fd, int mode, off_t offset, off_t len) { return wrapped_fallocate(fd, mode, offset, len); }
